#include "storage/credentials.hpp"

#include <map>
#include <mutex>
#include <set>

#include "platform/platform.hpp"
#include "platform/secret_store.hpp"

namespace vidlark::storage {
namespace {

struct Kept {
  std::string password;
  bool in_store = false;
};

struct Memory {
  std::mutex mutex;
  std::map<std::string, Kept, std::less<>> by_key;
  // Keys the store did not have or could not be asked for: asked once a run, since a
  // download start reads the settings each time and a missing session bus can be slow to
  // say so.
  std::set<std::string, std::less<>> missing;
};

Memory& memory() {
  static Memory instance;
  return instance;
}

void remember(const std::string& key, Kept kept) {
  auto& held = memory();
  std::lock_guard lock(held.mutex);
  held.by_key.insert_or_assign(key, std::move(kept));
}

std::optional<Kept> remembered(const std::string& key) {
  auto& held = memory();
  std::lock_guard lock(held.mutex);
  const auto it = held.by_key.find(key);
  if (it == held.by_key.end()) return std::nullopt;
  return it->second;
}

bool known_missing(const std::string& key) {
  auto& held = memory();
  std::lock_guard lock(held.mutex);
  return held.missing.contains(key);
}

void remember_missing(const std::string& key) {
  auto& held = memory();
  std::lock_guard lock(held.mutex);
  held.missing.insert(key);
}

// Asks the store only for a key this run has not met yet.
std::optional<Kept> find(const std::string& key) {
  if (key.empty() || known_missing(key)) return std::nullopt;
  if (auto kept = remembered(key)) return kept;
  auto found = platform::lookup_secret(key);
  if (!found || !*found) {
    remember_missing(key);
    return std::nullopt;
  }
  Kept kept{std::move(**found), true};
  remember(key, kept);
  return kept;
}

// The start of "user[:password]@" after the scheme, and where its "@" is.
struct UserInfo {
  size_t start = 0;
  size_t at = std::string_view::npos;
};

UserInfo user_info(std::string_view proxy) {
  const size_t scheme_end = proxy.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const size_t start = scheme_end + 3;
  const size_t authority_end = std::min(proxy.find_first_of("/?#", start), proxy.size());
  const size_t at = proxy.substr(0, authority_end).rfind('@');
  return {start, at == std::string_view::npos || at < start ? std::string_view::npos : at};
}

}  // namespace

ProxyParts split_proxy_password(std::string_view proxy) {
  const auto info = user_info(proxy);
  if (info.at == std::string_view::npos) return {std::string(proxy), ""};
  const size_t colon = proxy.substr(0, info.at).find(':', info.start);
  if (colon == std::string_view::npos || colon + 1 == info.at) return {std::string(proxy), ""};
  return {std::string(proxy.substr(0, colon)) + std::string(proxy.substr(info.at)),
          std::string(proxy.substr(colon + 1, info.at - colon - 1))};
}

std::string join_proxy_password(std::string_view address, std::string_view password) {
  const auto info = user_info(address);
  if (password.empty() || info.at == std::string_view::npos ||
      address.substr(info.start, info.at - info.start).find(':') != std::string_view::npos)
    return std::string(address);
  return std::string(address.substr(0, info.at)) + ":" + std::string(password) +
         std::string(address.substr(info.at));
}

std::optional<std::string> kept_password(const std::string& key) {
  auto kept = find(key);
  if (!kept) return std::nullopt;
  return std::move(kept->password);
}

PasswordKeeping keeping_of(const std::string& key) {
  if (key.empty()) return PasswordKeeping::None;
  const auto kept = find(key);
  if (!kept) return PasswordKeeping::Lost;
  return kept->in_store ? PasswordKeeping::SecretStore : PasswordKeeping::ThisRun;
}

std::string keep_password(const std::string& password, std::string_view proxy_address) {
  std::string key = "proxy-" + platform::random_uuid_v4();
  const bool stored =
      platform::store_secret(key, "Vidlark 代理密码 " + std::string(proxy_address), password)
          .has_value();
  remember(key, {password, stored});
  return key;
}

void forget_password(const std::string& key) {
  if (key.empty()) return;
  {
    auto& held = memory();
    std::lock_guard lock(held.mutex);
    held.by_key.erase(key);
  }
  (void)platform::delete_secret(key);
}

namespace detail {

void forget_this_runs_passwords() {
  auto& held = memory();
  std::lock_guard lock(held.mutex);
  held.by_key.clear();
  held.missing.clear();
}

}  // namespace detail

}  // namespace vidlark::storage

#include "storage/store.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "config/identity.hpp"
#include "platform/atomic_file.hpp"
#include "platform/platform.hpp"
#include "util/utf8.hpp"

namespace vidlark::storage {
namespace {

namespace fs = std::filesystem;

// One lock per file for the whole process, held from a load to the store that follows,
// so read-modify-write operations from different threads never interleave.
std::mutex& lock_for(const fs::path& file) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[file.lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

Result<fs::path> file_in_app_dir(const char* name) {
  auto dir = get_app_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / name;
}

// Ok(nullopt) when the file does not exist (or cannot even be queried).
Result<std::optional<std::string>> read_if_present(const fs::path& file) {
  std::error_code ec;
  (void)fs::status(file, ec);
  if (ec) return std::optional<std::string>{};
  auto content = platform::read_file(file);
  if (!content) return std::unexpected(content.error());
  if (!is_valid_utf8(*content)) return fail("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(*content));
}

Result<Settings> load_settings_file(const fs::path& file) {
  auto content = read_if_present(file);
  if (!content) return std::unexpected(content.error());
  if (!*content) return default_settings();
  return parse_settings(**content);
}

Result<std::vector<HistoryItem>> load_history_file(const fs::path& file) {
  auto content = read_if_present(file);
  if (!content) return std::unexpected(content.error());
  if (!*content) return std::vector<HistoryItem>{};
  return parse_history(**content);
}

Status store_json(const fs::path& file, const Json& json) {
  return platform::write_file_atomically(file, write_pretty_json(json));
}

// Runs `body` with the file's path while holding that file's lock.
template <class F>
auto with_locked_file(const char* name, F&& body)
    -> decltype(body(std::declval<const fs::path&>())) {
  auto file = file_in_app_dir(name);
  if (!file) return std::unexpected(file.error());
  std::lock_guard lock(lock_for(*file));
  return body(*file);
}

}  // namespace

Result<fs::path> get_app_dir() {
  auto base = platform::user_data_dir();
  if (!base) return std::unexpected(base.error());
  fs::path dir = *base / kAppIdentifier;
  std::error_code ec;
  if (!fs::exists(fs::status(dir, ec))) {
    fs::create_directories(dir, ec);
    if (ec) return fail_os(ec);
  }
  return dir;
}

Settings default_settings() {
  return Settings{platform::downloads_dir(), "system", std::nullopt};
}

Result<Settings> load_settings() {
  return with_locked_file("settings.json", load_settings_file);
}

Status store_settings(const Settings& settings) {
  return with_locked_file(
      "settings.json", [&](const fs::path& file) { return store_json(file, to_json(settings)); });
}

Status update_settings(const std::function<void(Settings&)>& change) {
  return with_locked_file("settings.json", [&](const fs::path& file) -> Status {
    auto settings = load_settings_file(file);
    if (!settings) return std::unexpected(settings.error());
    change(*settings);
    return store_json(file, to_json(*settings));
  });
}

Result<std::vector<HistoryItem>> load_history() {
  return with_locked_file("history.json", load_history_file);
}

Status store_history(const std::vector<HistoryItem>& items) {
  return with_locked_file("history.json",
                          [&](const fs::path& file) { return store_json(file, to_json(items)); });
}

Status add_history_item(const HistoryItem& item) {
  return with_locked_file("history.json", [&](const fs::path& file) -> Status {
    auto items = load_history_file(file);
    if (!items) return std::unexpected(items.error());
    items->insert(items->begin(), item);
    return store_json(file, to_json(*items));
  });
}

Status delete_history_entries(const std::string& id) {
  return with_locked_file("history.json", [&](const fs::path& file) -> Status {
    auto items = load_history_file(file);
    if (!items) return std::unexpected(items.error());
    std::erase_if(*items, [&](const HistoryItem& item) { return item.id == id; });
    return store_json(file, to_json(*items));
  });
}

}  // namespace vidlark::storage

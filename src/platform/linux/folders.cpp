#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace vidlark::platform {
namespace {

std::optional<std::filesystem::path> home_path() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
    return entry->pw_dir;
  return std::nullopt;
}

// The XDG base-directory rule: an absolute value of the variable, else HOME + fallback.
std::optional<std::filesystem::path> xdg_base(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  if (auto home = home_path()) return *home / fallback;
  return std::nullopt;
}

// One line of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/Downloads" or an absolute path.
std::optional<std::string> user_dir_value(const std::string& line, std::string_view key,
                                          const std::filesystem::path& home) {
  std::string_view rest(line);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (!rest.starts_with(key) || !rest.substr(key.size()).starts_with("=\"")) return std::nullopt;
  rest.remove_prefix(key.size() + 2);
  const auto close = rest.rfind('"');
  if (close == std::string_view::npos) return std::nullopt;
  rest = rest.substr(0, close);
  std::string value;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
    value += rest[i];
  }
  if (value.starts_with("$HOME")) {
    std::string tail = value.substr(5);
    while (!tail.empty() && tail.front() == '/') tail.erase(0, 1);
    return (tail.empty() ? home : home / tail).string();
  }
  if (value.starts_with('/')) return value;
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> user_data_dir() {
  if (auto base = xdg_base("XDG_DATA_HOME", ".local/share")) return *base;
  return fail("unknown path");
}

std::string downloads_dir() {
  const auto home = home_path();
  if (!home) return "";
  if (const auto config = xdg_base("XDG_CONFIG_HOME", ".config")) {
    std::ifstream file(*config / "user-dirs.dirs");
    std::string line, found;
    while (std::getline(file, line)) {
      if (auto value = user_dir_value(line, "XDG_DOWNLOAD_DIR", *home)) found = *value;
    }
    if (!found.empty()) return found;
  }
  // What the desktop's file managers show when no user dir is configured.
  std::error_code ec;
  const auto fallback = *home / "Downloads";
  return std::filesystem::is_directory(fallback, ec) ? fallback.string() : "";
}

Status create_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return fail_os(ec);
    // Created private rather than narrowed afterwards, so it is never readable by others;
    // and 0700 exactly, which a umask such as 0277 would narrow until nothing can be stored.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail_os(errno);
    if (::chmod(folder.c_str(), 0700) != 0) return fail_os(errno);
    return {};
  }
  // A folder of an earlier version may be open to others; what the user allowed himself
  // (a folder made read-only, say) stays, and one that is not the user's is left alone.
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0 && (status.st_mode & 077) != 0)
    (void)::chmod(folder.c_str(), status.st_mode & 0700);
  return {};
}

Status make_private_file(const std::filesystem::path& file) {
  if (::chmod(file.c_str(), 0600) != 0) return fail_os(errno);
  return {};
}

std::string home_dir() {
  const auto home = home_path();
  return home ? home->string() : "";
}

}  // namespace vidlark::platform

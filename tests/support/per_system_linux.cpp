#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/per_system.hpp"
#include "support/temp_profile.hpp"
#include "support/waits.hpp"

namespace vidlark::testing {
namespace {

using SavedVariables = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One entry per redirection in force, innermost last: the values it replaced.
std::vector<SavedVariables>& saved_environments() {
  static std::vector<SavedVariables> saved;
  return saved;
}

}  // namespace

// HOME and the XDG base folders, with a user-dirs.dirs naming the Downloads folder.
void redirect_user_folders(const std::filesystem::path& root) {
  write_text(root / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  const std::pair<const char*, std::filesystem::path> vars[] = {
      {"HOME", root / "home"},
      {"XDG_DATA_HOME", root / "data"},
      {"XDG_CONFIG_HOME", root / "config"},
      {"XDG_CACHE_HOME", root / "cache"},
      {"XDG_STATE_HOME", root / "state"}};
  SavedVariables saved;
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  saved_environments().push_back(std::move(saved));
}

void restore_user_folders() {
  auto& stack = saved_environments();
  if (stack.empty()) return;
  for (const auto& [name, value] : stack.back()) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  stack.pop_back();
}

std::optional<std::string> child_folders_unavailable() {
  return std::nullopt;
}

// The environment that redirect_user_folders changed is the children's too.
void redirect_child_user_folders(const std::filesystem::path&) {}
void restore_child_user_folders() {}

std::filesystem::path user_data_dir_under(const std::filesystem::path& root) {
  return root / "data";
}

bool running_under_wine() {
  return false;
}

bool process_ends_soon(long pid, std::chrono::milliseconds bound) {
  return eventually(
      [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto state = text.rfind(')');
        return text.empty() || (state != std::string::npos && text.substr(state + 2, 1) == "Z");
      },
      bound);
}

bool process_still_exists(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

void end_process(long pid) {
  ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool has_tool_file_mode(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && (info.st_mode & 0777) == 0755;
}

std::string system_error_text(std::string_view linux_text, int linux_errno, int) {
  return std::string(linux_text) + " (os error " + std::to_string(linux_errno) + ")";
}

}  // namespace vidlark::testing

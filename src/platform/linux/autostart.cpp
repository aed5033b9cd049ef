#include "platform/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "config/identity.hpp"
#include "platform/atomic_file.hpp"
#include "platform/platform.hpp"

namespace vidlark::platform {
namespace {

// $XDG_CONFIG_HOME/autostart, where the desktop's session manager looks at login.
Result<std::filesystem::path> autostart_entry_path() {
  std::filesystem::path config;
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && *value == '/') {
    config = value;
  } else if (const std::string home = home_dir(); !home.empty()) {
    config = std::filesystem::path(home) / ".config";
  } else {
    return fail("unknown path");
  }
  return config / "autostart" / (std::string(kAppIdentifier) + ".desktop");
}

Result<std::filesystem::path> running_program() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail_os(error);
  return program;
}

}  // namespace

Result<bool> autostart_enabled() {
  auto entry = autostart_entry_path();
  if (!entry) return std::unexpected(entry.error());
  std::error_code error;
  const bool present = std::filesystem::is_regular_file(*entry, error);
  if (error && error != std::errc::no_such_file_or_directory) return fail_os(error);
  return present;
}

Status set_autostart(bool enabled) {
  auto entry = autostart_entry_path();
  if (!entry) return std::unexpected(entry.error());
  std::error_code error;
  if (!enabled) {
    std::filesystem::remove(*entry, error);
    if (error) return fail_os(error);
    return {};
  }
  auto program = running_program();
  if (!program) return std::unexpected(program.error());
  std::filesystem::create_directories(entry->parent_path(), error);
  if (error) return fail_os(error);
  return write_file_atomically(*entry, autostart_entry(*program, kProductName));
}

}  // namespace vidlark::platform

#include "support/temp_profile.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "config/identity.hpp"

namespace vidlark::testing {

namespace fs = std::filesystem;

TempProfile::TempProfile() {
  std::string pattern = (fs::temp_directory_path() / "vidlark-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directories(root_ / "home" / "Downloads");
  fs::create_directories(root_ / "config");
  write_text(root_ / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  const std::pair<const char*, fs::path> vars[] = {{"HOME", root_ / "home"},
                                                   {"XDG_DATA_HOME", root_ / "data"},
                                                   {"XDG_CONFIG_HOME", root_ / "config"}};
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name);
    saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
}

TempProfile::~TempProfile() {
  for (const auto& [name, value] : saved_env_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ec;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

fs::path TempProfile::data_dir() const {
  return root_ / "data" / kAppIdentifier;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void write_executable(const fs::path& path, std::string_view content) {
  write_text(path, content);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

void RecordingEvents::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), payload});
}

std::vector<RecordedEvent> RecordingEvents::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void RecordingWindows::close_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  calls_.push_back("close " + std::string(label));
}

void RecordingWindows::show_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  calls_.push_back("show " + std::string(label));
}

void RecordingWindows::quit_application() {
  std::lock_guard lock(mutex_);
  calls_.push_back("quit");
}

std::vector<std::string> RecordingWindows::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

commands::Answer CommandHarness::invoke(std::string_view command, Json args) {
  std::promise<commands::Answer> answered;
  auto future = answered.get_future();
  const bool known =
      commands::dispatch(context_, command, std::move(args),
                         [&](commands::Answer a) { answered.set_value(std::move(a)); });
  if (!known) return std::unexpected(commands::command_not_found(command));
  auto answer = future.get();
  tasks.drain();
  return answer;
}

}  // namespace vidlark::testing

#include "support/temp_profile.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "config/identity.hpp"
#include "platform/platform.hpp"
#include "support/per_system.hpp"
#include "support/waits.hpp"

namespace vidlark::testing {

namespace fs = std::filesystem;

namespace {

// " name=value" for each value, in the map's order.
std::string values_text(const std::map<std::string, std::string>& values) {
  std::string text;
  for (const auto& [name, value] : values) text += " " + name + "=" + value;
  return text;
}

}  // namespace

TempProfile::TempProfile() {
  root_ = fs::temp_directory_path() / ("vidlark-test-" + platform::random_uuid_v4());
  fs::create_directories(root_ / "home" / "Downloads");
  redirect_user_folders(root_);
}

TempProfile::~TempProfile() {
  restore_user_folders();
  std::error_code ec;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

ChildProfile::ChildProfile() {
  // The Windows shell gives no folder that does not exist, and a user's AppData always does.
  fs::create_directories(user_data_dir_under(root()));
  redirect_child_user_folders(root());
}

ChildProfile::~ChildProfile() {
  restore_child_user_folders();
}

std::optional<std::string> ChildProfile::unavailable() {
  return child_folders_unavailable();
}

fs::path TempProfile::data_dir() const {
  return user_data_dir_under(root_) / kAppIdentifier;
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

void install_stand_in(const fs::path& path, const std::vector<std::string>& steps) {
  fs::create_directories(path.parent_path());
  fs::copy_file(VIDLARK_TEST_CHILD, path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  write_stand_in_steps(path, steps);
}

std::string stand_in_program() {
  return read_text(VIDLARK_TEST_CHILD);
}

void write_stand_in_steps(const fs::path& path, const std::vector<std::string>& steps) {
  std::string joined;
  for (const auto& step : steps) joined += step + '\0';
  auto steps_file = path;
  steps_file += ".steps";
  write_text(steps_file, joined);
}

void RecordingEvents::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), payload});
  changed_.notify_all();
}

bool RecordingEvents::wait_for(const std::function<bool(const RecordedEvent&)>& wanted) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kGenerousBound,
                           [&] { return std::any_of(events_.begin(), events_.end(), wanted); });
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

void RecordingWindows::notify(const Notification& notification) {
  std::lock_guard lock(mutex_);
  // A notification worded from the catalogues is recorded by its key: the words are the
  // shell's to choose.
  calls_.push_back(notification.words.empty()
                       ? "notify " + notification.title + ": " + notification.body
                       : "notify " + notification.words + values_text(notification.values));
}

void RecordingWindows::language_changed(std::string_view setting) {
  std::lock_guard lock(mutex_);
  calls_.push_back("language " + std::string(setting));
}

void RecordingWindows::start_up_failed() {
  std::lock_guard lock(mutex_);
  calls_.push_back("start-up failed");
}

std::vector<std::string> RecordingWindows::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::string RecordingWindows::native_text(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto found = native_texts_.find(key);
  return found == native_texts_.end() ? std::string() : found->second;
}

void RecordingWindows::set_native_text(std::string key, std::string text) {
  std::lock_guard lock(mutex_);
  native_texts_[std::move(key)] = std::move(text);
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

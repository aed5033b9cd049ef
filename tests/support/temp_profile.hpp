#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "commands/set_aside_reporter.hpp"

namespace vidlark::testing {

// A throw-away user profile: the user's data and Downloads folders point into a fresh
// temporary folder for the lifetime of the object.
class TempProfile {
 public:
  TempProfile();
  ~TempProfile();
  TempProfile(const TempProfile&) = delete;
  TempProfile& operator=(const TempProfile&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_dir() const;  // the user data folder / app id
  std::filesystem::path bin_dir() const { return data_dir() / "bin"; }
  std::filesystem::path downloads() const { return root_ / "home" / "Downloads"; }

 private:
  std::filesystem::path root_;
};

// A TempProfile that the test's child processes see as well, for tests that start
// vidlark-invoke (see redirect_child_user_folders). A test first skips with the reason of
// `unavailable()` when there is one.
class ChildProfile : public TempProfile {
 public:
  ChildProfile();
  ~ChildProfile();
  static std::optional<std::string> unavailable();
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, std::string_view content);
// Writes a script (with its #! line) and makes it executable.
void write_executable(const std::filesystem::path& path, std::string_view content);

// Puts a stand-in program at `path` (a copy of tests/support/test_child.cpp's program,
// built for this system) that runs `steps` when started.
void install_stand_in(const std::filesystem::path& path, const std::vector<std::string>& steps);

// The stand-in program's bytes, to publish as a tool that is then downloaded, and the steps
// it runs once it lies at `path`.
std::string stand_in_program();
void write_stand_in_steps(const std::filesystem::path& path, const std::vector<std::string>& steps);

struct RecordedEvent {
  std::string name;
  Json payload;
};

class RecordingEvents : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override;
  std::vector<RecordedEvent> events() const;
  // Whether an event that `wanted` accepts has come, waiting for it up to the bound.
  bool wait_for(const std::function<bool(const RecordedEvent&)>& wanted);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

class RecordingWindows : public commands::WindowHost {
 public:
  void close_window(std::string_view label) override;
  void show_window(std::string_view label) override;
  void quit_application() override;
  void notify(const Notification& notification) override;
  void language_changed(std::string_view setting) override;
  void start_up_failed() override;
  std::string native_text(std::string_view key) const override;
  std::vector<std::string> calls() const;
  // What native_text answers for `key` from now on.
  void set_native_text(std::string key, std::string text);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, std::string, std::less<>> native_texts_;
};

// A context with recording sinks, and a synchronous way to run one command through the
// dispatcher: waits for the answer, then for every task the command started.
class CommandHarness {
 public:
  // Never the system bus: no test may reach the real login manager, whose answer to a
  // power action is to carry it out.
  CommandHarness() : context_{config, events, tasks, windows}, set_aside_reporter_(events) {
    config.login_manager_bus = "unix:path=/nonexistent/vidlark-test-bus";
  }
  commands::Answer invoke(std::string_view command, Json args = Json::object());
  commands::AppContext& context() { return context_; }

  Config config;
  RecordingEvents events;
  RecordingWindows windows;
  TaskRunner tasks;

 private:
  commands::AppContext context_;
  commands::SetAsideReporter set_aside_reporter_;
};

}  // namespace vidlark::testing

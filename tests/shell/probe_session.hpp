#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "util/json.hpp"

namespace vidlark::testing {

// The probe host on a private virtual display with a window manager, driven through its
// standard input (scripts for a page) and read through its standard output (JSON lines).
class ProbeSession {
 public:
  // `host` is another build of the probe host (such as the one over the application's
  // pages); empty: the one over the test pages.
  // `args` follow the host on its command line.
  explicit ProbeSession(std::map<std::string, std::string> extra_env = {}, std::string host = "",
                        std::vector<std::string> args = {});
  // Any program on the display; only the probe host reports its start and takes scripts.
  ProbeSession(std::vector<std::string> command, std::map<std::string, std::string> extra_env);
  ~ProbeSession();
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  void run_script(const std::string& window, const std::string& script);
  // The first report (a "report" line's value) that `matches`, waiting up to `timeout`.
  std::optional<Json> wait_report(const std::function<bool(const Json&)>& matches,
                                  std::chrono::seconds timeout = std::chrono::seconds(60));
  // The report {"name": name, ...} written by the test pages' outcome() helper.
  std::optional<Json> outcome(const std::string& name);
  // Runs `script` in `window` as outcome(name, <script>) and waits for its report.
  std::optional<Json> call(const std::string& window, const std::string& name,
                           const std::string& promise);

  // Runs an X client (xdotool, xwininfo, xprop) against the session's display.
  std::string x(std::vector<std::string> args);
  // Runs any program on the session's display and bus; its exit code, or none when it
  // did not end within `timeout`.
  std::optional<int> run_beside(std::vector<std::string> args, std::chrono::seconds timeout);
  // Polls an X query until `done` holds; the display state has no change notification here.
  bool wait_x(const std::function<bool()>& done,
              std::chrono::seconds timeout = std::chrono::seconds(30));
  // Waits for the host process to end; its exit code, or none on timeout.
  std::optional<int> wait_exit(std::chrono::seconds timeout);

  long pid() const { return app_pid_; }
  const std::string& display() const { return display_; }
  const std::string& bus() const { return bus_; }

 private:
  void start(std::vector<std::string> command, const std::map<std::string, std::string>& extra_env);
  void read_output();
  void stop();

  bool takes_scripts_ = true;
  pid_t child_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> lines_;
  bool ended_ = false;
  std::string display_;
  std::string bus_;
  long app_pid_ = 0;
  std::optional<int> exit_code_;
};

}  // namespace vidlark::testing

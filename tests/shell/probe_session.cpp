#include "probe_session.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/process.hpp"
#include "support/group_child.hpp"
#include "support/waits.hpp"

namespace vidlark::testing {

ProbeSession::ProbeSession(std::map<std::string, std::string> extra_env, std::string host,
                           std::vector<std::string> args) {
  args.insert(args.begin(), host.empty() ? std::string(PROBE_HOST) : std::move(host));
  start(std::move(args), extra_env);
  std::unique_lock lock(mutex_);
  const bool started = changed_.wait_for(lock, std::chrono::seconds(60), [this] {
    return (app_pid_ != 0 && !display_.empty()) || ended_;
  });
  if (!started || app_pid_ == 0 || display_.empty()) {
    lock.unlock();
    stop();
    throw std::runtime_error("the probe host did not start");
  }
}

ProbeSession::ProbeSession(std::vector<std::string> command,
                           std::map<std::string, std::string> extra_env) {
  takes_scripts_ = false;
  start(std::move(command), extra_env);
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !display_.empty() || ended_; });
  if (display_.empty()) {
    lock.unlock();
    stop();
    throw std::runtime_error("the display did not start");
  }
}

void ProbeSession::start(std::vector<std::string> command,
                         const std::map<std::string, std::string>& extra_env) {
  std::map<std::string, std::string> env = extra_env;
  // GTK keeps dialog settings in memory instead of the user's dconf database.
  env.try_emplace("GSETTINGS_BACKEND", "memory");
  std::vector<std::string> argv{WITH_DISPLAY};
  argv.insert(argv.end(), command.begin(), command.end());
  // The display, the window manager and WebKit share the child's process group and end
  // together.
  const GroupChild child = spawn_group_child(argv, env);
  if (child.pid < 0) throw std::runtime_error("cannot start the probe host");
  child_ = child.pid;
  to_child_ = child.to_child;
  from_child_ = child.from_child;
  reader_ = std::thread([this] { read_output(); });
}

ProbeSession::~ProbeSession() {
  stop();
}

void ProbeSession::stop() {
  if (!reader_.joinable()) return;
  if (to_child_ >= 0) close(to_child_);  // the probe host quits at the end of its input
  if (!takes_scripts_) kill(-child_, SIGTERM);
  if (!wait_exit(std::chrono::seconds(20))) {
    kill(-child_, SIGKILL);
    wait_exit(std::chrono::seconds(20));
  }
  kill(-child_, SIGTERM);  // anything left in the group (WebKit helpers)
  reader_.join();
  close(from_child_);
}

void ProbeSession::read_output() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(from_child_, buffer, sizeof buffer);
    if (got <= 0) break;
    pending.append(buffer, static_cast<size_t>(got));
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      Json value;
      try {
        value = Json::parse(line);
      } catch (const Json::exception&) {
        continue;  // console messages of the pages
      }
      std::lock_guard lock(mutex_);
      if (value.is_object() && value.contains("display")) {
        display_ = value["display"];
        bus_ = value.value("bus", "");
      }
      if (value.is_object() && value.contains("started")) app_pid_ = value["started"]["pid"];
      lines_.push_back(std::move(value));
      changed_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

void ProbeSession::run_script(const std::string& window, const std::string& script) {
  const std::string line = write_compact_json(Json{{"window", window}, {"script", script}}) + "\n";
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = write(to_child_, line.data() + written, line.size() - written);
    if (n <= 0) throw std::runtime_error("the probe host stopped reading");
    written += static_cast<size_t>(n);
  }
}

std::optional<Json> ProbeSession::wait_report(const std::function<bool(const Json&)>& matches,
                                              std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<Json> found;
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& line : lines_) {
      if (line.is_object() && line.contains("report") && matches(line["report"])) {
        found = line["report"];
        return true;
      }
    }
    return ended_;
  });
  return found;
}

std::optional<Json> ProbeSession::outcome(const std::string& name) {
  return wait_report([&](const Json& r) { return r.is_object() && r.value("name", "") == name; });
}

std::optional<Json> ProbeSession::call(const std::string& window, const std::string& name,
                                       const std::string& promise) {
  run_script(window, "outcome(" + write_compact_json(Json(name)) + ", " + promise + ");");
  return outcome(name);
}

std::string ProbeSession::x(std::vector<std::string> args) {
  platform::CommandLine command{"env", {"DISPLAY=" + display_}};
  command.args.insert(command.args.end(), args.begin(), args.end());
  platform::CaptureLimits limits;
  limits.timeout = std::chrono::seconds(20);
  auto output = platform::run_captured(command, limits);
  return output ? output->out + output->err : output.error().message();
}

std::optional<int> ProbeSession::run_beside(std::vector<std::string> args,
                                            std::chrono::seconds timeout) {
  platform::CommandLine command{"env", {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_}};
  command.args.insert(command.args.end(), args.begin(), args.end());
  platform::CaptureLimits limits;
  limits.timeout = timeout;
  auto output = platform::run_captured(command, limits);
  if (!output) return std::nullopt;
  return output->status.code;
}

bool ProbeSession::wait_x(const std::function<bool()>& done, std::chrono::seconds timeout) {
  return eventually(done, timeout);
}

std::optional<int> ProbeSession::wait_exit(std::chrono::seconds timeout) {
  eventually(
      [this] {
        if (exit_code_) return true;
        int status = 0;
        if (waitpid(child_, &status, WNOHANG) != child_) return false;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      timeout);
  return exit_code_;
}

}  // namespace vidlark::testing

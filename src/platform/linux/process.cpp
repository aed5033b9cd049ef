#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "platform/line_splitter.hpp"

extern char** environ;

namespace vidlark::platform {

struct Child::Handles {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  bool reaped = false;
};

namespace {

using detail::LineSplitter;

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<char*> make_argv(const CommandLine& command, std::string& program) {
  std::vector<char*> argv;
  program = command.program.string();
  argv.push_back(program.data());
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// posix_spawnp searches PATH only for names without a slash, as a shell would.
int spawn_process(pid_t& pid, const CommandLine& command, FileActions& actions) {
  std::string program;
  auto argv = make_argv(command, program);
  const bool search_path = program.find('/') == std::string::npos;
  return search_path
             ? posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ)
             : posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
}

Result<ExitStatus> wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail_os(errno);
  }
  if (WIFEXITED(status)) return ExitStatus{WEXITSTATUS(status)};
  return ExitStatus{std::nullopt};
}

// Reads both fds until both report end of file; `on_data` gets each chunk as it arrives.
// Returns false when the deadline passed first.
bool pump(int out_fd, int err_fd, const std::function<void(Stream, std::string_view)>& on_data,
          std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
  std::array<char, 65536> buffer;
  int open = 2;
  while (open > 0) {
    int timeout_ms = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      timeout_ms = static_cast<int>(left.count());
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return true;
    if (ready == 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        on_data(i == 0 ? Stream::Out : Stream::Err,
                std::string_view(buffer.data(), static_cast<size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // poll ignores negative descriptors
        --open;
      }
    }
  }
  return true;
}

}  // namespace

Result<Child> Child::spawn(const CommandLine& command) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return fail_os(errno);
  if (pipe2(err, O_CLOEXEC) != 0) {
    const int code = errno;
    ::close(out[0]);
    ::close(out[1]);
    return fail_os(code);
  }
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out[1], 1);
  posix_spawn_file_actions_adddup2(actions.get(), err[1], 2);
  pid_t pid = -1;
  const int code = spawn_process(pid, command, actions);
  ::close(out[1]);
  ::close(err[1]);
  if (code != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return fail_os(code);
  }
  return Child(std::make_unique<Handles>(Handles{pid, out[0], err[0]}));
}

Child::Child(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
Child::Child(Child&& other) noexcept = default;
Child& Child::operator=(Child&& other) noexcept = default;

Child::~Child() {
  if (!handles_) return;
  close_fd(handles_->out_fd);
  close_fd(handles_->err_fd);
  if (!handles_->reaped && handles_->pid > 0) {
    // Never leave a zombie behind: reap it on a thread of its own.
    std::thread([pid = handles_->pid] { wait_for(pid); }).detach();
  }
}

void Child::kill() {
  if (handles_ && !handles_->reaped && handles_->pid > 0) ::kill(handles_->pid, SIGKILL);
}

Result<ExitStatus> Child::wait() {
  if (!handles_ || handles_->reaped) return fail("the process was already waited for");
  auto status = wait_for(handles_->pid);
  handles_->reaped = true;
  return status;
}

Status spawn_detached(const CommandLine& command) {
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (const int code = spawn_process(pid, command, actions); code != 0) return fail_os(code);
  std::thread([pid] { wait_for(pid); }).detach();
  return {};
}

Result<CapturedOutput> run_captured(const CommandLine& command,
                                    std::optional<std::chrono::milliseconds> timeout,
                                    std::string timeout_message) {
  auto child = Child::spawn(command);
  if (!child) return std::unexpected(child.error());
  CapturedOutput captured;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  const bool in_time = pump(
      child->handles().out_fd, child->handles().err_fd,
      [&](Stream stream, std::string_view data) {
        (stream == Stream::Out ? captured.out : captured.err).append(data);
      },
      deadline);
  if (!in_time) {
    child->kill();
    (void)child->wait();
    return fail(std::move(timeout_message));
  }
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  captured.status = *status;
  return captured;
}

void read_lines(Child& child, const std::function<void(Stream, std::string_view)>& on_line,
                LineReaderLimits limits) {
  LineSplitter out(Stream::Out, limits.max_line_bytes, on_line);
  LineSplitter err(Stream::Err, limits.max_line_bytes, on_line);
  pump(
      child.handles().out_fd, child.handles().err_fd,
      [&](Stream stream, std::string_view data) { (stream == Stream::Out ? out : err).feed(data); },
      std::nullopt);
  out.finish();
  err.finish();
}

}  // namespace vidlark::platform

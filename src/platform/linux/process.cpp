#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <thread>

extern char** environ;

namespace vidlark::platform {

struct Child::Handles {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  int exit_fd = -1;  // a pidfd, readable once the child has ended; -1 on kernels without
  bool reaped = false;
};

namespace {

// Without a pidfd, the end of a child is looked for this often.
constexpr int kExitCheckMs = 50;

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

  // The child leads a process group of its own, which everything it starts joins.
  void own_process_group() {
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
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
int spawn_process(pid_t& pid, const CommandLine& command, SpawnSetup& setup) {
  std::string program;
  auto argv = make_argv(command, program);
  const bool search_path = program.find('/') == std::string::npos;
  return search_path ? posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                    argv.data(), environ)
                     : posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                   argv.data(), environ);
}

Result<ExitStatus> wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail_os(errno);
  }
  if (WIFEXITED(status)) return ExitStatus{WEXITSTATUS(status)};
  return ExitStatus{std::nullopt};
}

// Looks without collecting the child, so its process group stays reserved for `kill`.
// A child that cannot be looked at (already collected elsewhere) counts as ended.
bool has_ended(const Child::Handles& handles) {
  if (handles.reaped) return true;
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(handles.pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return true;
  }
  return info.si_pid == handles.pid;
}

int open_exit_fd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Milliseconds until `deadline`, rounded up so a wait never ends just short of it.
int ms_until(Deadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

std::optional<Deadline> earliest(std::optional<Deadline> a, std::optional<Deadline> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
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
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(setup.actions(), out[1], 1);
  posix_spawn_file_actions_adddup2(setup.actions(), err[1], 2);
  setup.own_process_group();
  pid_t pid = -1;
  const int code = spawn_process(pid, command, setup);
  ::close(out[1]);
  ::close(err[1]);
  if (code != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return fail_os(code);
  }
  return Child(std::make_unique<Handles>(Handles{pid, out[0], err[0], open_exit_fd(pid)}));
}

Child::Child(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
Child::Child(Child&& other) noexcept = default;
Child& Child::operator=(Child&& other) noexcept = default;

Child::~Child() {
  if (!handles_) return;
  close_fd(handles_->out_fd);
  close_fd(handles_->err_fd);
  close_fd(handles_->exit_fd);
  if (!handles_->reaped && handles_->pid > 0) {
    // Never leave a zombie behind: reap it on a thread of its own.
    std::thread([pid = handles_->pid] { wait_for(pid); }).detach();
  }
}

ReadEnd Child::read_output(const std::function<void(Stream, std::string_view)>& on_data,
                           const ReadBounds& bounds) {
  Handles& h = *handles_;
  std::array<pollfd, 3> fds{{{h.out_fd, POLLIN, 0}, {h.err_fd, POLLIN, 0}, {h.exit_fd, POLLIN, 0}}};
  std::array<int*, 2> pipes{&h.out_fd, &h.err_fd};
  std::array<char, 65536> buffer;
  std::optional<Deadline> give_up;  // the end of the grace, once the child has ended
  const auto end_reading = [&](ReadEnd end) {
    if (end == ReadEnd::Abandoned) {
      close_fd(h.out_fd);  // what still holds the pipes gets end of pipe on its next write
      close_fd(h.err_fd);
    }
    return end;
  };
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (!give_up && (fds[2].fd < 0 || fds[2].revents != 0) && has_ended(h)) {
      give_up = std::chrono::steady_clock::now() + bounds.exit_grace;
      fds[2].fd = -1;  // poll ignores negative descriptors
    }
    const auto now = std::chrono::steady_clock::now();
    if (give_up && now >= *give_up) return end_reading(ReadEnd::Abandoned);
    if (bounds.deadline && now >= *bounds.deadline) return end_reading(ReadEnd::TimedOut);
    const auto stop = earliest(bounds.deadline, give_up);
    int timeout_ms = stop ? ms_until(*stop) : -1;
    if (!give_up && h.exit_fd < 0)
      timeout_ms = timeout_ms < 0 ? kExitCheckMs : std::min(timeout_ms, kExitCheckMs);
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return end_reading(ReadEnd::Closed);
    for (size_t i = 0; i < pipes.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        on_data(i == 0 ? Stream::Out : Stream::Err,
                std::string_view(buffer.data(), static_cast<size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        close_fd(*pipes[i]);
      }
    }
  }
  return ReadEnd::Closed;
}

bool Child::wait_until(Deadline deadline) {
  while (!has_ended(*handles_)) {
    const int left = ms_until(deadline);
    if (left == 0) return false;
    if (handles_->exit_fd >= 0) {
      pollfd exit{handles_->exit_fd, POLLIN, 0};
      ::poll(&exit, 1, left);
    } else {
      ::poll(nullptr, 0, std::min(left, kExitCheckMs));
    }
  }
  return true;
}

void Child::kill() {
  if (!handles_ || handles_->reaped || handles_->pid <= 0) return;
  ::kill(-handles_->pid, SIGKILL);
  ::kill(handles_->pid, SIGKILL);  // in case it left its group
}

Result<ExitStatus> Child::wait() {
  if (!handles_ || handles_->reaped) return fail("the process was already waited for");
  auto status = wait_for(handles_->pid);
  handles_->reaped = true;
  return status;
}

Status spawn_detached(const CommandLine& command) {
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(setup.actions(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(setup.actions(), 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (const int code = spawn_process(pid, command, setup); code != 0) return fail_os(code);
  std::thread([pid] { wait_for(pid); }).detach();
  return {};
}

}  // namespace vidlark::platform

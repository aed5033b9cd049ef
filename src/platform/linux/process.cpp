#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <iterator>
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
// What asks a tool's guard to end the tool and its group.
constexpr int kKillRequest = SIGUSR1;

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

// A descriptor that no process but this one can write to: its read end reaches end of pipe
// exactly when this process has ended, however it ended. Both ends stay open until then.
int lifeline_read_end() {
  static const int read_end = [] {
    int ends[2];
    return pipe2(ends, O_CLOEXEC) == 0 ? ends[0] : -1;
  }();
  return read_end;
}

// A program without a folder is looked for on PATH, as a shell would; the search happens
// here because the forked child may only make system calls.
Result<std::filesystem::path> program_path(const std::filesystem::path& program) {
  const std::string text = program.string();
  if (text.find('/') != std::string::npos) return program;
  const char* search = std::getenv("PATH");
  std::string_view folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
  int first_failure = ENOENT;
  while (true) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    const std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? "." : std::string(folder)) / text;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (errno == EACCES && first_failure == ENOENT) first_failure = EACCES;
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return fail_os(first_failure);
}

Status lock_at_once(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return fail(std::string(kLockHeldMessage));
    return fail_os(errno);
  }
  return {};
}

// The descriptors of one spawn, closed by whoever still holds them at the end.
struct SpawnFds {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int status[2] = {-1, -1};  // the child's reason for not starting, as an errno
  int null = -1;
  int lock = -1;
  void close_child_ends() {
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(status[1]);
    close_fd(null);
    close_fd(lock);  // the lock lives on in the child's copy
  }
  ~SpawnFds() {
    close_child_ends();
    close_fd(out[0]);
    close_fd(err[0]);
    close_fd(status[0]);
  }
};

// Where the guard puts what it keeps; everything else of this process it closes.
enum GuardFd { kIn = 0, kOut = 1, kErr = 2, kStatus = 3, kLifeline = 4, kLock = 5, kFirstFree = 6 };

[[noreturn]] void report_and_exit(int code) {
  (void)!::write(kStatus, &code, sizeof code);
  _exit(127);
}

void close_from(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
  for (int fd = first; fd < 65536; ++fd) ::close(fd);
}

// The forked copy of this process may only make system calls: another thread may have
// held a lock of the allocator at the fork. It becomes the leader of the tool's process
// group, starts the tool in it and stays beside it: it passes on the tool's exit, and
// once this process has ended (the lifeline reads end of pipe) it ends the whole group.
// Asked to stop (kKillRequest), it kills and collects the tool before it ends the rest of
// the group with itself: the tool's parent is then the one that reaps it, so it never
// lingers as a zombie of the system's init.
[[noreturn]] void run_guard(const SpawnFds& fds, int lifeline, const char* program,
                            char* const* argv) {
  sigset_t kill_request;
  sigemptyset(&kill_request);
  sigaddset(&kill_request, kKillRequest);
  sigset_t inherited_mask;
  ::sigprocmask(SIG_BLOCK, &kill_request, &inherited_mask);
  ::setpgid(0, 0);
  // An ignored SIGCHLD would let the system collect the tool before the guard reads its
  // exit; the tool itself starts with the disposition this process had.
  struct sigaction inherited {};
  struct sigaction collect {};
  collect.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &collect, &inherited);
  const int wanted[] = {fds.null, fds.out[1], fds.err[1], fds.status[1], lifeline, fds.lock};
  int moved[std::size(wanted)];
  // Out of the way first, so that moving one into place never overwrites another.
  for (size_t i = 0; i < std::size(wanted); ++i)
    moved[i] = wanted[i] < 0 ? -1 : ::fcntl(wanted[i], F_DUPFD_CLOEXEC, 16);
  for (size_t i = 0; i < std::size(wanted); ++i) {
    // A slot left empty must not keep what held that number before (it could be a write
    // end of the lifeline, which would then never end).
    if (moved[i] >= 0) {
      ::dup2(moved[i], static_cast<int>(i));
    } else {
      ::close(static_cast<int>(i));
    }
  }
  close_from(kFirstFree);
  ::fcntl(kStatus, F_SETFD, FD_CLOEXEC);

  const pid_t guard = ::getpid();
  const pid_t tool = _Fork();
  if (tool < 0) report_and_exit(errno);
  if (tool == 0) {
    ::close(kLifeline);
    // Should the guard be killed on its own, the tool goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != guard) _exit(127);
    ::sigaction(SIGCHLD, &inherited, nullptr);
    ::sigprocmask(SIG_SETMASK, &inherited_mask, nullptr);
    ::execve(program, argv, environ);
    report_and_exit(errno);
  }
  for (const int fd : {kIn, kOut, kErr, kStatus, kLock}) ::close(fd);
  const int tool_exit = static_cast<int>(::syscall(SYS_pidfd_open, tool, 0));
  const int asked_to_stop = ::signalfd(-1, &kill_request, SFD_CLOEXEC);
  for (;;) {
    pollfd watched[3] = {
        {kLifeline, POLLIN, 0}, {asked_to_stop, POLLIN, 0}, {tool_exit, POLLIN, 0}};
    const int ready = ::poll(watched, tool_exit >= 0 ? 3 : 2, tool_exit >= 0 ? -1 : kExitCheckMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && watched[0].revents != 0) break;  // this process has ended
    if (ready > 0 && watched[1].revents != 0) {
      ::kill(tool, SIGKILL);
      int status = 0;
      while (::waitpid(tool, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    int status = 0;
    const pid_t collected = ::waitpid(tool, &status, WNOHANG);
    if (collected == tool) {
      if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
      break;  // killed: the group follows it, and so does the guard's own end
    }
    if (collected < 0 && errno != EINTR) break;
  }
  ::kill(0, SIGKILL);
  _exit(137);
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
  auto program = program_path(command.program);
  if (!program) return std::unexpected(program.error());
  std::string program_text = program->string();
  std::vector<char*> argv = {program_text.data()};
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  SpawnFds fds;
  if (pipe2(fds.out, O_CLOEXEC) != 0 || pipe2(fds.err, O_CLOEXEC) != 0 ||
      pipe2(fds.status, O_CLOEXEC) != 0)
    return fail_os(errno);
  fds.null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fds.null < 0) return fail_os(errno);
  if (!command.lock_file.empty()) {
    fds.lock = ::open(command.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fds.lock < 0) return fail_os(errno);
    if (auto locked = lock_at_once(fds.lock); !locked) return std::unexpected(locked.error());
  }
  const int lifeline = lifeline_read_end();
  if (lifeline < 0) return fail_os(errno);

  const pid_t guard = _Fork();
  if (guard < 0) return fail_os(errno);
  if (guard == 0) run_guard(fds, lifeline, program_text.c_str(), argv.data());
  ::setpgid(guard, guard);  // also here, so that a kill right after this finds the group

  // The status pipe ends without a word once the tool has started.
  fds.close_child_ends();
  int child_errno = 0;
  ssize_t got;
  while ((got = ::read(fds.status[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  if (got == sizeof child_errno) {
    wait_for(guard);
    return fail_os(child_errno);
  }
  const int out = std::exchange(fds.out[0], -1);
  const int err = std::exchange(fds.err[0], -1);
  return Child(std::make_unique<Handles>(Handles{guard, out, err, open_exit_fd(guard)}));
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
  // The guard ends the tool and its group; a guard that has not yet set itself up to hear
  // this ends at once, and the tool with it through its parent-death signal.
  ::kill(handles_->pid, kKillRequest);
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

#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/command_line.hpp"
#include "platform/windows/child_environment.hpp"
#include "platform/windows/wide.hpp"
#include "util/paths.hpp"

namespace vidlark::platform {

using windows::OwnedHandle;

struct Child::Handles {
  OwnedHandle process;
  OwnedHandle job;  // the child and what it starts; none when the system refused one
  OwnedHandle out_read;
  OwnedHandle err_read;
  bool waited = false;
};

namespace {

// A handle that a child inherits is inherited by every process started while it is
// open, and a pipe stays open while any of them runs: a second job's child would keep
// the first job's output pipe alive. Starts are serialised so each child inherits only
// its own three handles.
std::mutex& start_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct StandardHandles {
  HANDLE input;
  HANDLE output;
  HANDLE error;
};

OwnedHandle open_null_device(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return OwnedHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
}

// A pipe whose write end the child inherits and whose read end stays ours.
Status create_pipe(OwnedHandle& read_end, OwnedHandle& write_end) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return fail_os(static_cast<int>(GetLastError()));
  read_end.reset(read);
  write_end.reset(write);
  if (!SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0))
    return fail_os(static_cast<int>(GetLastError()));
  return {};
}

struct Started {
  OwnedHandle process;
  OwnedHandle job;
};

// The child joins a job object before it runs, so everything it starts is in the job too
// and one TerminateJobObject ends them all. The job ends them also when its last handle
// closes, which the system does for a process that crashed or was killed: nothing the
// application started runs on after it, writing to files a new start would resume.
OwnedHandle job_for(HANDLE process) {
  OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof(limits)) ||
      !AssignProcessToJobObject(job.get(), process))
    job.reset();
  return job;
}

// A program without a folder is searched as the system searches (the executable's
// folder, the current one, the system folders, PATH, with ".exe" added); one with a
// folder is started as it is.
Result<Started> start_process(const CommandLine& command, const StandardHandles& handles,
                              bool in_a_job) {
  const std::string program = path_to_utf8(command.program);
  std::wstring line = windows::widen(windows_command_line(program, command.args));
  const bool search = !command.program.has_parent_path();
  const std::wstring application = command.program.native();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles.input;
  startup.hStdOutput = handles.output;
  startup.hStdError = handles.error;
  PROCESS_INFORMATION info{};
  const DWORD flags =
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (in_a_job ? CREATE_SUSPENDED : 0);
  std::wstring environment =
      windows::environment_block(windows::with_utf8_python_io(windows::current_environment()));
  const auto create = [&] {
    return CreateProcessW(search ? nullptr : application.c_str(), line.data(), nullptr, nullptr,
                          TRUE, flags, environment.data(), nullptr, &startup, &info);
  };
  // Wine answers ERROR_INTERNAL_ERROR when the new process died while its loader was still
  // setting it up (seen now and then on a loaded machine); nothing of it ran, so one more
  // start is safe. Windows itself does not answer this for a program that can start.
  bool created = create();
  if (!created && GetLastError() == ERROR_INTERNAL_ERROR) created = create();
  if (!created) return fail_os(static_cast<int>(GetLastError()));
  Started started{OwnedHandle(info.hProcess), {}};
  if (in_a_job) {
    started.job = job_for(info.hProcess);
    ResumeThread(info.hThread);
  }
  CloseHandle(info.hThread);
  return started;
}

Result<ExitStatus> wait_for(HANDLE process) {
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED)
    return fail_os(static_cast<int>(GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return fail_os(static_cast<int>(GetLastError()));
  return ExitStatus{static_cast<int>(code)};
}

bool has_ended(HANDLE process) {
  return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// How often a read looks whether the child has ended.
constexpr std::chrono::milliseconds kExitCheck{50};

// Anonymous pipes cannot be waited on together, so each is read by a thread of its own;
// the chunks meet in one queue that the calling thread drains, so callbacks run on the
// caller's thread, one at a time, as on Linux. The readers own their pipe ends and the
// queue, so a reader that outlives the read (a helper of the child still holds the pipe)
// touches nothing of the caller's; once the read has ended it drops what it gets.
class Pump {
 public:
  Pump(OwnedHandle out, OwnedHandle err) : shared_(std::make_shared<Shared>()) {
    start_reader(std::move(out), Stream::Out);
    start_reader(std::move(err), Stream::Err);
  }
  ~Pump() {
    std::lock_guard lock(shared_->mutex);
    shared_->ended = true;
    shared_->chunks.clear();
  }

  ReadEnd run(const std::function<void(Stream, std::string_view)>& on_data,
              const ReadBounds& bounds, HANDLE process) {
    std::unique_lock lock(shared_->mutex);
    std::optional<Deadline> give_up;  // the end of the grace, once the child has ended
    while (true) {
      while (!shared_->chunks.empty()) {
        auto [stream, data] = std::move(shared_->chunks.front());
        shared_->chunks.pop_front();
        lock.unlock();
        on_data(stream, data);
        lock.lock();
      }
      if (shared_->open == 0) return ReadEnd::Closed;
      const auto now = std::chrono::steady_clock::now();
      if (!give_up && has_ended(process)) give_up = now + bounds.exit_grace;
      if (give_up && now >= *give_up) return ReadEnd::Abandoned;
      if (bounds.deadline && now >= *bounds.deadline) return ReadEnd::TimedOut;
      auto wake = now + kExitCheck;
      if (give_up) wake = std::min(wake, *give_up);
      if (bounds.deadline) wake = std::min(wake, *bounds.deadline);
      shared_->changed.wait_until(lock, wake,
                                  [&] { return !shared_->chunks.empty() || shared_->open == 0; });
    }
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<Stream, std::string>> chunks;
    int open = 0;
    bool ended = false;
  };

  void start_reader(OwnedHandle pipe, Stream stream) {
    if (!pipe) return;
    {
      std::lock_guard lock(shared_->mutex);
      ++shared_->open;
    }
    std::thread([shared = shared_, pipe = std::move(pipe), stream] {
      std::string buffer(65536, '\0');
      DWORD read = 0;
      while (
          ReadFile(pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) &&
          read > 0) {
        std::lock_guard lock(shared->mutex);
        if (shared->ended) continue;
        shared->chunks.emplace_back(stream, buffer.substr(0, read));
        shared->changed.notify_one();
      }
      std::lock_guard lock(shared->mutex);
      --shared->open;
      shared->changed.notify_one();
    }).detach();
  }

  std::shared_ptr<Shared> shared_;
};

}  // namespace

Result<Child> Child::spawn(const CommandLine& command) {
  std::lock_guard lock(start_mutex());
  OwnedHandle input = open_null_device(GENERIC_READ);
  if (!input) return fail_os(static_cast<int>(GetLastError()));
  auto handles = std::make_unique<Handles>();
  OwnedHandle out_write, err_write;
  if (auto made = create_pipe(handles->out_read, out_write); !made)
    return std::unexpected(made.error());
  if (auto made = create_pipe(handles->err_read, err_write); !made)
    return std::unexpected(made.error());
  auto started = start_process(command, {input.get(), out_write.get(), err_write.get()}, true);
  if (!started) return std::unexpected(started.error());
  handles->process = std::move(started->process);
  handles->job = std::move(started->job);
  return Child(std::move(handles));
}

Child::Child(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
Child::Child(Child&& other) noexcept = default;
Child& Child::operator=(Child&& other) noexcept = default;
Child::~Child() = default;  // a Windows process needs no reaping: closing its handle is enough

ReadEnd Child::read_output(const std::function<void(Stream, std::string_view)>& on_data,
                           const ReadBounds& bounds) {
  Pump pump(std::move(handles_->out_read), std::move(handles_->err_read));
  return pump.run(on_data, bounds, handles_->process.get());
}

bool Child::wait_until(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A far deadline must not wrap into a short wait (or into INFINITE).
  constexpr long long kLongest = INFINITE - 1;
  const DWORD timeout =
      left.count() > 0 ? static_cast<DWORD>(std::min<long long>(left.count(), kLongest)) : 0;
  return WaitForSingleObject(handles_->process.get(), timeout) == WAIT_OBJECT_0;
}

void Child::kill() {
  if (!handles_ || !handles_->process || handles_->waited) return;
  if (handles_->job) TerminateJobObject(handles_->job.get(), 1);
  TerminateProcess(handles_->process.get(), 1);  // in case it could not join the job
}

Result<ExitStatus> Child::wait() {
  if (!handles_ || handles_->waited) return fail("the process was already waited for");
  auto status = wait_for(handles_->process.get());
  handles_->waited = true;
  return status;
}

Status spawn_detached(const CommandLine& command) {
  std::lock_guard lock(start_mutex());
  OwnedHandle input = open_null_device(GENERIC_READ);
  OwnedHandle output = open_null_device(GENERIC_WRITE);
  if (!input || !output) return fail_os(static_cast<int>(GetLastError()));
  auto started = start_process(command, {input.get(), output.get(), output.get()}, false);
  if (!started) return std::unexpected(started.error());
  return {};  // its handles close here: nothing waits for it
}

}  // namespace vidlark::platform

#include "platform/process.hpp"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/command_line.hpp"
#include "platform/line_splitter.hpp"
#include "platform/windows/wide.hpp"
#include "util/paths.hpp"

namespace vidlark::platform {

using windows::OwnedHandle;

struct Child::Handles {
  OwnedHandle process;
  OwnedHandle out_read;
  OwnedHandle err_read;
  bool waited = false;
};

namespace {

using detail::LineSplitter;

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

// A program without a folder is searched as the system searches (the executable's
// folder, the current one, the system folders, PATH, with ".exe" added); one with a
// folder is started as it is.
Result<OwnedHandle> start_process(const CommandLine& command, const StandardHandles& handles) {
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
  if (!CreateProcessW(search ? nullptr : application.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info))
    return fail_os(static_cast<int>(GetLastError()));
  CloseHandle(info.hThread);
  return OwnedHandle(info.hProcess);
}

Result<ExitStatus> wait_for(HANDLE process) {
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED)
    return fail_os(static_cast<int>(GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return fail_os(static_cast<int>(GetLastError()));
  return ExitStatus{static_cast<int>(code)};
}

// Anonymous pipes cannot be waited on together, so each is read by a thread of its own;
// the chunks meet in one queue that the calling thread drains, so callbacks run on the
// caller's thread, one at a time, as on Linux. The readers own their pipe ends and the
// queue, so a reader that outlives the call (a child that kept running past a deadline)
// touches nothing of the caller's.
class Pump {
 public:
  Pump(OwnedHandle out, OwnedHandle err) : shared_(std::make_shared<Shared>()) {
    start_reader(std::move(out), Stream::Out);
    start_reader(std::move(err), Stream::Err);
  }

  // Passes every chunk to `on_data` until both pipes are closed; false when the deadline
  // came first.
  bool run(const std::function<void(Stream, std::string_view)>& on_data,
           std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(shared_->mutex);
    const auto ready = [&] { return !shared_->chunks.empty() || shared_->open == 0; };
    while (true) {
      if (deadline) {
        if (!shared_->changed.wait_until(lock, *deadline, ready)) return false;
      } else {
        shared_->changed.wait(lock, ready);
      }
      while (!shared_->chunks.empty()) {
        auto [stream, data] = std::move(shared_->chunks.front());
        shared_->chunks.pop_front();
        lock.unlock();
        on_data(stream, data);
        lock.lock();
      }
      if (shared_->open == 0) return true;
    }
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<Stream, std::string>> chunks;
    int open = 0;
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
  auto process = start_process(command, {input.get(), out_write.get(), err_write.get()});
  if (!process) return std::unexpected(process.error());
  handles->process = std::move(*process);
  return Child(std::move(handles));
}

Child::Child(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
Child::Child(Child&& other) noexcept = default;
Child& Child::operator=(Child&& other) noexcept = default;
Child::~Child() = default;  // a Windows process needs no reaping: closing its handle is enough

void Child::kill() {
  if (handles_ && handles_->process && !handles_->waited)
    TerminateProcess(handles_->process.get(), 1);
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
  auto process = start_process(command, {input.get(), output.get(), output.get()});
  if (!process) return std::unexpected(process.error());
  return {};  // its handles close here: nothing waits for it
}

Result<CapturedOutput> run_captured(const CommandLine& command,
                                    std::optional<std::chrono::milliseconds> timeout,
                                    std::string timeout_message) {
  auto child = Child::spawn(command);
  if (!child) return std::unexpected(child.error());
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  CapturedOutput captured;
  Pump pump(std::move(child->handles().out_read), std::move(child->handles().err_read));
  const bool in_time = pump.run(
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
  Pump pump(std::move(child.handles().out_read), std::move(child.handles().err_read));
  pump.run(
      [&](Stream stream, std::string_view data) { (stream == Stream::Out ? out : err).feed(data); },
      std::nullopt);
  out.finish();
  err.finish();
}

}  // namespace vidlark::platform

#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace vidlark::platform {

// A program and its arguments, handed to the system as a vector: never a shell string.
// A program without a folder is looked up on PATH.
struct CommandLine {
  std::filesystem::path program;
  std::vector<std::string> args;
  // When set, the child and everything it starts hold an exclusive lock on this file (made
  // when missing) for as long as any of them runs, also past the end of this process; a
  // spawn while another holder has it fails with `kLockHeldMessage`, starting nothing.
  std::filesystem::path lock_file{};
};

inline constexpr std::string_view kLockHeldMessage =
    "another process still holds the lock file of this command";

// Exit code, or none when the child was ended by a signal (Linux only: a killed Windows
// process has an exit code).
struct ExitStatus {
  std::optional<int> code;
  bool success() const { return code == 0; }
};

enum class Stream { Out, Err };

// A tool may start helpers that keep its output pipes open after it has exited; a reader
// gives them this long before it stops and goes on with the tool's exit code.
inline constexpr std::chrono::milliseconds kExitGrace{2000};

using Deadline = std::chrono::steady_clock::time_point;

// How a read of a child's output ended.
enum class ReadEnd {
  Closed,     // both pipes reached their end
  Abandoned,  // the child had exited and something it started held the pipes past the grace
  TimedOut,   // the deadline came first
};

struct ReadBounds {
  std::optional<Deadline> deadline;
  std::chrono::milliseconds exit_grace = kExitGrace;
};

// A child with standard input on the null device and both output streams on pipes;
// it inherits the working folder and the environment (on Windows it is created with
// CREATE_NO_WINDOW, so no console flashes up, and Python's streams set to UTF-8:
// platform/windows/child_environment.hpp). The child and everything it starts form
// one group (a process group of its own on Linux, a job object on Windows), so `kill`
// ends all of them, and the group ends with this process however it ends (a crash, a
// kill -9). Its system handles stay inside the platform layer.
class Child {
 public:
  struct Handles;  // the system's process, group and pipe handles

  static Result<Child> spawn(const CommandLine& command);
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // Reads both pipes concurrently and passes each chunk to `on_data` as it comes, on the
  // calling thread, until the read ends as `ReadEnd` says.
  ReadEnd read_output(const std::function<void(Stream, std::string_view)>& on_data,
                      const ReadBounds& bounds);

  // True once the child has ended, false when `deadline` passed first. The child is not
  // collected, so `kill` still reaches what it left running; `wait` collects it.
  bool wait_until(Deadline deadline);

  // Ends the child and every process of its group at once, without letting them clean up.
  // Does nothing once `wait` has collected the child.
  void kill();

  // Blocks until the child exits and collects its exit status.
  Result<ExitStatus> wait();

  Handles& handles() const { return *handles_; }

 private:
  explicit Child(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

// Starts a child without pipes or waiting (a file manager, a browser): its output goes
// to the null device and it is reaped in the background.
Status spawn_detached(const CommandLine& command);

struct CapturedOutput {
  ExitStatus status;
  std::string out;
  std::string err;
};

struct CaptureLimits {
  // The bound on the whole run, the wait for the exit included. A child still running
  // then is killed with its whole group and the call fails with `timeout_message`, and with
  // the code and params a page words it by, when given.
  std::optional<std::chrono::milliseconds> timeout;
  std::string timeout_message = "the process did not exit in time";
  std::string timeout_code{};
  ErrorParams timeout_params{};
  // Bytes kept of each stream; the rest is still read, so the child never blocks on a
  // full pipe, and dropped.
  size_t max_bytes = SIZE_MAX;
};

// Runs the command to its end and collects both streams.
Result<CapturedOutput> run_captured(const CommandLine& command, const CaptureLimits& limits = {});

struct LineReaderLimits {
  size_t max_line_bytes = 1 << 20;  // longer lines are cut here; the rest up to "\n" is dropped
  std::chrono::milliseconds exit_grace = kExitGrace;
};

// Reads both pipes of `child` to their end (or until the exit grace has passed) and calls
// `on_line` for every line as soon as it is complete (without its "\n" or "\r\n"); a last
// line without a line feed is delivered at the end. Bytes are passed on as they came:
// decoding is the caller's.
ReadEnd read_lines(Child& child, const std::function<void(Stream, std::string_view)>& on_line,
                   LineReaderLimits limits = {});

}  // namespace vidlark::platform

#pragma once

#include <chrono>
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
};

// Exit code, or none when the child was ended by a signal (Linux only: a killed Windows
// process has an exit code).
struct ExitStatus {
  std::optional<int> code;
  bool success() const { return code == 0; }
};

enum class Stream { Out, Err };

// A child with standard input on the null device and both output streams on pipes;
// it inherits the working folder and the environment (on Windows it is created with
// CREATE_NO_WINDOW, so no console flashes up). Its system handles stay inside the
// platform layer: callers read its output with `read_lines` and end it with `wait`.
class Child {
 public:
  struct Handles;  // the system's process and pipe handles

  static Result<Child> spawn(const CommandLine& command);
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // Ends the child at once, without letting it clean up.
  void kill();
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

// Runs the command to its end and collects both streams in full. With a timeout, a child
// still running then is killed and the call fails with `timeout_message`.
Result<CapturedOutput> run_captured(
    const CommandLine& command, std::optional<std::chrono::milliseconds> timeout = {},
    std::string timeout_message = "the process did not exit in time");

struct LineReaderLimits {
  size_t max_line_bytes = 1 << 20;  // longer lines are cut here; the rest up to "\n" is dropped
};

// Reads both pipes of `child` concurrently to their end and calls `on_line` for every
// line as soon as it is complete (without its "\n" or "\r\n"); a last line without a line
// feed is delivered at the end. Bytes are passed on as they came: decoding is the caller's.
void read_lines(Child& child, const std::function<void(Stream, std::string_view)>& on_line,
                LineReaderLimits limits = {});

}  // namespace vidlark::platform

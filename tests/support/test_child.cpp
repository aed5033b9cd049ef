// A stand-in child process for the process tests, built for each system, so the same cases
// run on Linux and (under Wine) on Windows. It runs its arguments as a list of steps:
//   out TEXT | err TEXT        write TEXT to standard output / standard error
//   fill out|err COUNT CHAR    write COUNT copies of CHAR
//   lines out|err COUNT        write COUNT lines "e0", "e1", ...
//   read-line                  write "read LINE" for a line of standard input, else "eof"
//   pid                        write "pid N" with the process id
//   wait-for FILE              wait until FILE exists
//   helper MILLISECONDS FILE   start a copy of this program that sleeps that long on the
//                              same output pipes, write its process id to FILE as a line,
//                              and do not wait for it
//   cat out|err FILE           copy FILE to standard output / standard error
//   stdin                      copy standard input to standard output
//   endless out|err TEXT       write TEXT again and again until the write fails
//   close-outputs              close standard output and standard error
//   announce FOLDER            create an empty file in FOLDER named by the process id
//   pid-file FILE              write the process id to FILE as a line
//   args REST...               write each remaining argument as "<length>:<bytes>"
//   sleep MILLISECONDS         wait
//   append FILE TEXT           add TEXT to the end of FILE (a download's growing part file)
//   note FILE WORD             add a line "WORD PID ADDRESS" to FILE, ADDRESS being the first
//                              argument with "://" (which job of a queue this run is)
//   exit CODE                  end with CODE
// Copied into a tool folder as a stand-in tool, it runs the steps of the file beside it
// named like itself plus ".steps" (separated by NUL bytes); a step "record-args FILE" then
// writes the arguments it was started with to FILE, each ended by a NUL byte, and "{out}"
// in any step stands for the folder of the output template that follows "-o". As a stand-in
// tool on Windows, "out" and "err" write their text as Python writes to a pipe there: in the
// ANSI code page, unless PYTHONIOENCODING asks for UTF-8.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// The other Windows headers need windows.h before them.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

FILE* stream(std::string_view name) {
  return name == "err" ? stderr : stdout;
}

void write(FILE* to, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

#ifdef _WIN32
// Whether "out" and "err" write in the ANSI code page rather than in UTF-8.
bool in_code_page = false;

bool python_io_is_utf8() {
  const char* encoding = std::getenv("PYTHONIOENCODING");
  if (!encoding) return false;
  std::string name(encoding);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.starts_with("utf-8") || name.starts_with("utf8");
}
#endif

// UTF-8 text as the stand-in writes it: in the ANSI code page when it is to, with "?" for
// what the page cannot spell.
std::string as_written(std::string_view text) {
#ifdef _WIN32
  if (!in_code_page || text.empty()) return std::string(text);
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
#else
  return std::string(text);
#endif
}

// The C runtime would hand main() its arguments in the ANSI code page; the UTF-16
// command line, split by the system's own rules, keeps every character.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int k = 0; k < count; ++k) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, arg.data(), bytes, nullptr, nullptr);
    arg.pop_back();
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  // Bytes go out as they are: no "\n" to "\r\n" translation.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  return args;
#else
  return {argv, argv + argc};
#endif
}

long process_id() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

// Starts this program again with "--plain sleep MILLISECONDS", inheriting the standard
// handles, so something outlives this process while holding its output pipes.
long start_helper(const std::string& milliseconds) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --plain sleep " +
                      std::wstring(milliseconds.begin(), milliseconds.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info))
    return -1;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<long>(info.dwProcessId);
#else
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string plain = "--plain", sleep = "sleep", ms = milliseconds;
  char* args[] = {self.data(), plain.data(), sleep.data(), ms.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) != 0) return -1;
  return static_cast<long>(pid);
#endif
}

std::filesystem::path from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// As a stand-in tool: the program name, then the steps of its .steps file; `tool_args`
// gets the arguments it was started with.
std::vector<std::string> stand_in_steps(const std::vector<std::string>& argv,
                                        std::vector<std::string>& tool_args) {
  if (argv.size() > 1 && argv[1] == "--plain") {
    std::vector<std::string> plain = {argv[0]};
    plain.insert(plain.end(), argv.begin() + 2, argv.end());
    return plain;
  }
  if (argv.empty()) return argv;
  auto steps_file = from_utf8(argv[0]);
  steps_file += ".steps";
  std::error_code ec;
  if (!std::filesystem::exists(steps_file, ec)) return argv;
  tool_args.assign(argv.begin() + 1, argv.end());
#ifdef _WIN32
  in_code_page = !python_io_is_utf8();
#endif
  std::vector<std::string> steps = {argv[0]};
  const std::string text = read_whole(steps_file);
  size_t start = 0;
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    steps.push_back(text.substr(start, end - start));
  // "{out}" in a step is the folder of the output template after "-o", as yt-dlp would
  // write there.
  for (size_t k = 0; k + 1 < tool_args.size(); ++k) {
    if (tool_args[k] != "-o") continue;
    const std::string& output = tool_args[k + 1];
    const std::string folder = output.substr(0, output.rfind('/'));
    for (auto& step : steps) {
      for (size_t at; (at = step.find("{out}")) != std::string::npos;) step.replace(at, 5, folder);
    }
    break;
  }
  return steps;
}

}  // namespace

int main(int raw_argc, char** raw_argv) {
  std::vector<std::string> tool_args;
  const std::vector<std::string> argv = stand_in_steps(arguments(raw_argc, raw_argv), tool_args);
  const int argc = static_cast<int>(argv.size());
  for (int i = 1; i < argc; ++i) {
    const std::string_view step = argv[i];
    const auto next = [&]() -> std::string_view {
      return i + 1 < argc ? std::string_view(argv[++i]) : "";
    };
    if (step == "out" || step == "err") {
      write(stream(step), as_written(next()));
    } else if (step == "fill") {
      FILE* to = stream(next());
      const long count = std::atol(std::string(next()).c_str());
      write(to, std::string(static_cast<size_t>(count), next().front()));
    } else if (step == "lines") {
      FILE* to = stream(next());
      const long count = std::atol(std::string(next()).c_str());
      for (long k = 0; k < count; ++k) std::fprintf(to, "e%ld\n", k);
      std::fflush(to);
    } else if (step == "read-line") {
      char line[4096];
      write(stdout, std::fgets(line, sizeof line, stdin) ? "read " + std::string(line) : "eof\n");
    } else if (step == "pid") {
      write(stdout, "pid " + std::to_string(process_id()) + "\n");
    } else if (step == "wait-for") {
      const auto file = from_utf8(next());
      std::error_code ec;
      for (int k = 0; k < 6000 && !std::filesystem::exists(file, ec); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (step == "helper") {
      const long pid = start_helper(std::string(next()));
      // The line's end tells a reader that the number is whole.
      std::ofstream(from_utf8(next()), std::ios::binary) << pid << '\n';
    } else if (step == "record-args") {
      std::ofstream out(from_utf8(next()), std::ios::binary);
      for (const auto& arg : tool_args) out << arg << '\0';
    } else if (step == "cat") {
      FILE* to = stream(next());
      write(to, read_whole(from_utf8(next())));
    } else if (step == "stdin") {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) write(stdout, {buffer, n});
    } else if (step == "endless") {
      FILE* to = stream(next());
      const std::string text(next());
      while (std::fwrite(text.data(), 1, text.size(), to) == text.size()) {
      }
    } else if (step == "close-outputs") {
      std::fclose(stdout);
      std::fclose(stderr);
    } else if (step == "pid-file") {
      std::ofstream(from_utf8(next()), std::ios::binary) << process_id() << '\n';
    } else if (step == "announce") {
      std::ofstream(from_utf8(next()) / std::to_string(process_id()));
    } else if (step == "args") {
      while (i + 1 < argc) {
        const std::string_view arg = argv[++i];
        write(stdout, std::to_string(arg.size()) + ":");
        write(stdout, arg);
      }
    } else if (step == "sleep") {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::atol(std::string(next()).c_str())));
    } else if (step == "append") {
      const auto file = from_utf8(next());
      std::ofstream(file, std::ios::binary | std::ios::app) << next();
    } else if (step == "note") {
      const auto file = from_utf8(next());
      std::string line = std::string(next()) + " " + std::to_string(process_id());
      for (const auto& arg : tool_args) {
        if (arg.find("://") != std::string::npos) {
          line += " " + arg;
          break;
        }
      }
      // One write per line, so lines of runs that end together never interleave.
      std::ofstream(file, std::ios::binary | std::ios::app) << line + "\n" << std::flush;
    } else if (step == "exit") {
      return std::atoi(std::string(next()).c_str());
    } else {
      std::fprintf(stderr, "unknown step %s\n", argv[i].c_str());
      return 125;
    }
  }
  return 0;
}

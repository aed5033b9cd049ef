// A stand-in child process for the process tests, built for each system, so the same cases
// run on Linux and (under Wine) on Windows. It runs its arguments as a list of steps:
//   out TEXT | err TEXT        write TEXT to standard output / standard error
//   fill out|err COUNT CHAR    write COUNT copies of CHAR
//   lines err COUNT            write COUNT lines "e" to standard error
//   stdin                      copy standard input to standard output
//   args REST...               write each remaining argument as "<length>:<bytes>"
//   sleep MILLISECONDS         wait
//   exit CODE                  end with CODE
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#endif

namespace {

FILE* stream(std::string_view name) {
  return name == "err" ? stderr : stdout;
}

void write(FILE* to, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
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

}  // namespace

int main(int raw_argc, char** raw_argv) {
  const std::vector<std::string> argv = arguments(raw_argc, raw_argv);
  const int argc = static_cast<int>(argv.size());
  for (int i = 1; i < argc; ++i) {
    const std::string_view step = argv[i];
    const auto next = [&]() -> std::string_view {
      return i + 1 < argc ? std::string_view(argv[++i]) : "";
    };
    if (step == "out" || step == "err") {
      write(stream(step), next());
    } else if (step == "fill") {
      FILE* to = stream(next());
      const long count = std::atol(std::string(next()).c_str());
      write(to, std::string(static_cast<size_t>(count), next().front()));
    } else if (step == "lines") {
      FILE* to = stream(next());
      const long count = std::atol(std::string(next()).c_str());
      for (long k = 0; k < count; ++k) std::fputs("e\n", to);
      std::fflush(to);
    } else if (step == "stdin") {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) write(stdout, {buffer, n});
    } else if (step == "args") {
      while (i + 1 < argc) {
        const std::string_view arg = argv[++i];
        write(stdout, std::to_string(arg.size()) + ":");
        write(stdout, arg);
      }
    } else if (step == "sleep") {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::atol(std::string(next()).c_str())));
    } else if (step == "exit") {
      return std::atoi(std::string(next()).c_str());
    } else {
      std::fprintf(stderr, "unknown step %s\n", argv[i].c_str());
      return 125;
    }
  }
  return 0;
}

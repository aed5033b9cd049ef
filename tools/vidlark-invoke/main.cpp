// Runs one application command through the same dispatcher and data folder as the
// application, without a window, and prints its events and answer as JSON lines.

#include <cstdio>
#include <future>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "commands/dispatcher.hpp"
#include "commands/set_aside_reporter.hpp"
#include "config/config.hpp"
#include "platform/arguments.hpp"
#include "platform/atomic_file.hpp"
#include "util/paths.hpp"

namespace {

using namespace vidlark;

constexpr const char* kUsage =
    "usage: vidlark-invoke [--config FILE] COMMAND [ARGS_JSON | -]\n"
    "  -  reads ARGS_JSON from standard input (for arguments longer than a command line allows)\n";

class JsonLinePrinter : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    Json line = Json::object();
    line["event"] = event;
    line["payload"] = payload;
    print(line);
  }

  void print(const Json& line) {
    const std::string text = write_compact_json(line) + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// Without windows there is nothing to close or show.
class NoWindows : public commands::WindowHost {
 public:
  void close_window(std::string_view) override {}
  void show_window(std::string_view) override {}
  void quit_application() override {}
};

struct Invocation {
  bool help = false;
  std::string config_file;
  std::string command;
  std::string args_json = "{}";
};

std::optional<Invocation> parse_command_line(const std::vector<std::string>& argv) {
  Invocation invocation;
  size_t i = 0;
  if (i < argv.size() && argv[i] == "--config") {
    if (i + 1 >= argv.size()) return std::nullopt;
    invocation.config_file = argv[i + 1];
    i += 2;
  }
  if (i >= argv.size()) return std::nullopt;
  if (argv[i] == "--help" || argv[i] == "-h") {
    invocation.help = i + 1 == argv.size();
    return invocation.help ? std::optional(invocation) : std::nullopt;
  }
  if (argv[i].starts_with('-')) return std::nullopt;  // no command name starts with one
  invocation.command = argv[i++];
  if (i < argv.size()) invocation.args_json = argv[i++];
  if (i != argv.size()) return std::nullopt;
  return invocation;
}

void print_help() {
  std::string text = kUsage;
  text += "\ncommands:\n";
  for (const auto& name : commands::command_table().names()) text += "  " + name + "\n";
  std::fputs(text.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Lines end in "\n" on every system, as the readers of JSON lines expect.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  auto invocation = parse_command_line(platform::program_arguments(argc, argv));
  if (!invocation) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (invocation->help) {
    print_help();
    return 0;
  }

  Config config;
  if (!invocation->config_file.empty()) {
    auto text = platform::read_file(path_from_utf8(invocation->config_file));
    if (!text) {
      std::fprintf(stderr, "vidlark-invoke: %s: %s\n", invocation->config_file.c_str(),
                   text.error().message().c_str());
      return 2;
    }
    auto overridden = apply_config_overrides(config, *text);
    if (!overridden) {
      std::fprintf(stderr, "vidlark-invoke: %s\n", overridden.error().message().c_str());
      return 2;
    }
    config = *overridden;
  }

  if (invocation->args_json == "-") {
    invocation->args_json.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  auto args = parse_json(invocation->args_json);
  if (!args) {
    std::fprintf(stderr, "vidlark-invoke: ARGS_JSON is not valid JSON: %s\n",
                 args.error().message().c_str());
    return 2;
  }

  JsonLinePrinter printer;
  NoWindows windows;
  TaskRunner tasks;
  commands::AppContext context{config, printer, tasks, windows};
  const commands::SetAsideReporter set_aside_reporter(printer);

  std::promise<commands::Answer> answered;
  const bool known =
      commands::dispatch(context, invocation->command, std::move(*args),
                         [&](commands::Answer answer) { answered.set_value(std::move(answer)); });
  commands::Answer answer =
      known ? answered.get_future().get()
            : commands::Answer(std::unexpected(commands::command_not_found(invocation->command)));
  Json line = Json::object();
  if (answer) {
    line["ok"] = std::move(*answer);
  } else {
    const auto& error = answer.error();
    line["error"] = error.text();
    if (!error.code.empty()) {
      line["code"] = error.code;
      line["params"] = Json(error.params);
      line["detail"] = error.detail;
    }
  }
  printer.print(line);
  tasks.drain();  // a download job goes on after its command has answered
  return answer ? 0 : 1;
}

#include "probe/probe_host.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "shell_core/language.hpp"

namespace vidlark::shell::probe {
namespace {

constexpr const char* kProbeScript = R"js((() => {
  const report = (value) =>
    window.__VIDLARK__.invoke('probe_report', { json: JSON.stringify(value) });
  window.__probe = { report };
  const page = location.pathname;
  addEventListener('load', () =>
    requestAnimationFrame(() => requestAnimationFrame(() => report({ frame: page }))));
  // What the first frame with the page's content shows: animation frames run just before
  // a frame is drawn.
  const painted = () => {
    const app = document.getElementById('app');
    if (app?.childElementCount) {
      report({ painted: page, lang: document.documentElement.lang, text: app.innerText.slice(0, 2000) });
    } else if (app || document.readyState === 'loading') {
      requestAnimationFrame(painted);
    }
  };
  requestAnimationFrame(painted);
  document.addEventListener('DOMContentLoaded', () => {
    const app = document.getElementById('app');
    if (!app) return;
    const mounted = () => report({ mounted: page });
    if (app.childElementCount) return mounted();
    new MutationObserver((_, observer) => {
      if (!app.childElementCount) return;
      observer.disconnect();
      mounted();
    }).observe(app, { childList: true });
  });
})();)js";

std::mutex output_mutex;
std::atomic<ShellControl*> control{nullptr};

void print_line(const Json& line) {
  const std::string text = write_compact_json(line) + "\n";
  std::lock_guard lock(output_mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

commands::Answer report(commands::AppContext&, const commands::Args& args) {
  auto text = args.string("json");
  if (!text) return std::unexpected(text.error());
  auto value = parse_json(*text);
  if (!value) return std::unexpected(value.error().message());
  print_line({{"report", std::move(*value)}});
  return Json(nullptr);
}

commands::Answer echo(commands::AppContext&, const commands::Args& args) {
  auto text = args.string("text");
  if (!text) return std::unexpected(text.error());
  return Json(*text);
}

commands::Answer emit(commands::AppContext& context, const commands::Args& args) {
  auto event = args.string("event");
  if (!event) return std::unexpected(event.error());
  auto count = args.record("count", schema::number());
  if (!count) return std::unexpected(count.error());
  const auto total = static_cast<long>(count->get<double>());
  for (long i = 0; i < total; ++i) context.events.emit(*event, Json{{"seq", i}});
  return Json(total);
}

commands::Answer windows(commands::AppContext&, const commands::Args&) {
  return control.load()->window_states();
}

// download-log events as a download's output would bring them: `count` lines
// "[download] PREFIX i", every fiftieth an error, spread evenly over a second per
// `per_second` lines (all at once when it is 0). Answers once the last was emitted.
commands::Answer log_flood(commands::AppContext& context, const commands::Args& args) {
  auto count = args.record("count", schema::number());
  if (!count) return std::unexpected(count.error());
  auto per_second = args.record("per_second", schema::number());
  if (!per_second) return std::unexpected(per_second.error());
  auto prefix = args.string("prefix");
  if (!prefix) return std::unexpected(prefix.error());
  const auto total = static_cast<long>(count->get<double>());
  const double rate = per_second->get<double>();
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < total; ++i) {
    if (rate > 0)
      std::this_thread::sleep_until(start +
                                    std::chrono::duration<double>(static_cast<double>(i) / rate));
    context.events.emit("download-log",
                        Json{{"id", *prefix},
                             {"message", "[download] " + *prefix + " " + std::to_string(i)},
                             {"level", i % 50 ? "info" : "error"}});
  }
  return Json(total);
}

// With VIDLARK_PROBE_TRACE set, every application command reports {"asked": name} when
// it starts and {"answered": name} when it has its answer, so a benchmark can time the
// pages' start-up from outside.
commands::Handler traced(std::string name, commands::Handler handler) {
  return [name = std::move(name), handler = std::move(handler)](commands::AppContext& context,
                                                                const commands::Args& args) {
    print_line({{"report", {{"asked", name}}}});
    commands::Answer answer = handler(context, args);
    print_line({{"report", {{"answered", name}}}});
    return answer;
  };
}

commands::CommandTable application_table() {
  const char* trace = std::getenv("VIDLARK_PROBE_TRACE");
  if (!trace || !*trace) return commands::command_table();
  const commands::CommandTable& plain = commands::command_table();
  commands::CommandTable t;
  for (const std::string& name : plain.names()) {
    const commands::Command* command = plain.find(name);
    t.add(name, command->runs, traced(name, command->handler));
  }
  return t;
}

const commands::CommandTable& probe_table() {
  static const commands::CommandTable table = [] {
    commands::CommandTable t = application_table();
    t.add("probe_report", commands::Runs::Sync, report);
    t.add("probe_echo_sync", commands::Runs::Sync, echo);
    t.add("probe_echo_async", commands::Runs::Async, echo);
    t.add("probe_emit", commands::Runs::Async, emit);
    t.add("probe_log_flood", commands::Runs::Async, log_flood);
    t.add("probe_windows", commands::Runs::Sync, windows);
    return t;
  }();
  return table;
}

const std::string* string_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : found->get_ptr<const std::string*>();
}

void read_scripts(ShellControl& shell) {
  std::thread([&shell] {
    std::string line;
    while (std::getline(std::cin, line)) {
      const auto request = parse_json(line);
      const std::string* window = request ? string_member(*request, "window") : nullptr;
      const std::string* script = request ? string_member(*request, "script") : nullptr;
      if (window && script) {
        shell.run_script(*window, *script);
      } else {
        std::fprintf(stderr, "probe: bad request: %s\n", line.c_str());
      }
    }
    shell.quit();
  }).detach();
}

// Tests point the release locations at a local server through a file of overrides, as
// the developer tool's --config does.
bool apply_config_file(Config& config) {
  const char* file = std::getenv("VIDLARK_PROBE_CONFIG");
  if (!file || !*file) return true;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "probe: cannot read %s\n", file);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto applied = apply_config_overrides(config, text.str());
  if (!applied) {
    std::fprintf(stderr, "probe: %s\n", applied.error().message().c_str());
    return false;
  }
  config = std::move(*applied);
  return true;
}

// With VIDLARK_PROBE_WEBSITE_DATA=memory set, the engine keeps its website data in memory
// only, so a benchmark can measure it against the engine's default.
bool website_data_in_memory() {
  const char* value = std::getenv("VIDLARK_PROBE_WEBSITE_DATA");
  return value && std::string_view(value) == "memory";
}

}  // namespace

int run_probe(bridge::AssetTable assets, std::vector<std::string> arguments) {
  ShellOptions options;
  options.assets = assets;
  options.arguments = std::move(arguments);
  if (!apply_config_file(options.config)) return 2;
  options.ephemeral_website_data = website_data_in_memory();
  shell_core::set_language(shell_core::stored_language_setting());
  options.commands = &probe_table();
  options.probe_script = kProbeScript;
  options.console_to_stdout = true;
  // Test hosts run side by side, and never hand over to a running application.
  options.single_instance = false;
  options.on_started = [](ShellControl& shell) {
    control = &shell;
    print_line({{"started", {{"pid", static_cast<long>(getpid())}}}});
    read_scripts(shell);
  };
  return run_shell(std::move(options));
}

}  // namespace vidlark::shell::probe

// Start-up time and memory of the whole application against a bare GTK + WebKitGTK program
// showing one page: the splash, the Download page, a 1,000-entry playlist listed, and three
// downloads running. Tools are stand-ins: a fake yt-dlp answers the playlist query with a
// prepared document and "downloads" by printing progress lines slowly. Run on a display
// (bench/app/run-bench wraps it in a private one); prints medians and ratios.
//
//   bench_app PROBE_APP APP BARE_WEBKIT [ROUNDS] [--before PROBE_APP APP] [--engine |
//   --only-engine] [--subscriptions | --only-subscriptions] [--beside-webkit]
//
// --before adds the figures of an earlier build, measured in the same interleaved rounds.
// --beside-webkit keeps one more bare window open throughout, so that every subject shares
// WebKit's library pages with another program, as on most desktops.
// --engine adds the pages' own figures in the real window (the 10,000-entry list drawn and
// scrolled, the Logs page under a flood), as the application sets up the engine, with each
// of its engine settings turned back to WebKit's default, with the script JIT off, with
// only its optimising tiers off, with the C library's allocator, and with an ephemeral web
// context.
// --subscriptions adds how the window redraws while 100 subscriptions of a local feed, all
// due at once, are checked by Debian's yt-dlp: the frame intervals on 下载 and 订阅 over 5 s
// each while the checks run and again once all are done, and the most listings that ran at
// once. --only-subscriptions measures that alone.

#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/app_windows.hpp"
#include "commands/close_splash.hpp"
#include "config/identity.hpp"
#include "downloader/subscriptions.hpp"
#include "harness.hpp"

extern char** environ;

namespace {

using namespace vidlark::bench;
namespace fs = std::filesystem;
constexpr int kEntries = 1000;
constexpr int kLongList = 10000;
constexpr int kDownloads = 3;
constexpr int kFloodPerSecond = 2000;
constexpr int kFloodSeconds = 10;
constexpr int kLogsHeld = 5000;
constexpr std::chrono::seconds kSettle{1};
constexpr const char* kPlaylistAddress = "https://video.example/playlist?list=PLbench";

// Serves one small image under any path, so that every entry has a thumbnail of its own.
class ThumbnailServer {
 public:
  ThumbnailServer() {
    std::ifstream file(PLACEHOLDER_PNG, std::ios::binary);
    image_.assign(std::istreambuf_iterator<char>(file), {});
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
      ++served_;
      response.set_content(image_, "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ThumbnailServer() {
    server_.stop();
    thread_.join();
  }
  std::string address(int entry) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/vi/" + std::to_string(entry) + ".png";
  }
  long served() const { return served_; }

 private:
  httplib::Server server_;
  std::string image_;
  int port_ = 0;
  std::atomic<long> served_{0};
  std::thread thread_;
};

// `thumbnails` null: entries without one, so that a long list measures the list alone.
std::string playlist_document(int count, const ThumbnailServer* thumbnails) {
  Json entries = Json::array();
  for (int i = 0; i < count; ++i) {
    const std::string id = "bench" + std::to_string(i);
    entries.push_back({{"_type", "url"},
                       {"id", id},
                       {"title", "基准测试视频 " + std::to_string(i + 1)},
                       {"url", "https://video.example/watch?v=" + id},
                       {"duration", 60 + i},
                       {"uploader", "Bench Channel"},
                       {"thumbnail", thumbnails ? thumbnails->address(i) : ""}});
  }
  return Json{
      {"_type", "playlist"}, {"id", "PLbench"}, {"title", "基准播放列表"}, {"entries", entries}}
      .dump();
}

// Answers --version, the metadata query (with the document beside it), and otherwise prints
// a progress line every 0.3 s for half a minute, as a download on a slow line would. It
// stops once nobody reads it: the application's end does not reach its process group.
constexpr const char* kFakeYtdlp = R"sh(#!/bin/sh
for arg; do
  case "$arg" in
    --version) echo 2025.01.01; exit 0 ;;
    --dump-single-json) cat "$(dirname "$0")/playlist.json"; exit 0 ;;
  esac
done
i=0
while [ "$i" -lt 100 ]; do
  echo "[download]  $i.0% of   10.00MiB at    1.00MiB/s ETA 00:30" || exit 1
  i=$((i + 1))
  sleep 0.3
done
echo "[download] 100% of   10.00MiB in 00:00:30 at 1.00MiB/s"
)sh";

void install_tools(const fs::path& data_home, const std::string& playlist) {
  install_stand_in_tools(data_home);
  const fs::path bin = tool_folder(data_home);
  std::ofstream(bin / "yt-dlp", std::ios::trunc) << kFakeYtdlp;
  std::ofstream(bin / "playlist.json") << playlist;
}

// Reports `name` two frames after `ready()` first holds, so that what it found is drawn.
std::string when_drawn(const std::string& ready, const std::string& name) {
  return "const ready = () => " + ready +
         ";\n"
         "const tick = () => ready() ? requestAnimationFrame(() => requestAnimationFrame(() => "
         "__probe.report({ " +
         name + ": true }))) : setTimeout(tick, 20);\ntick();\n";
}

std::string analyse_playlist(int entries) {
  return std::string("const input = document.querySelector('input[aria-label=\"链接\"]');\n") +
         "input.value = '" + kPlaylistAddress +
         "';\n"
         "input.dispatchEvent(new Event('input'));\n"
         "document.querySelector('button[aria-label=\"解析\"]').click();\n" +
         when_drawn(
             "document.querySelectorAll('[data-testid=entry]').length > 0 && "
             "document.querySelector('[data-testid=metadata-card]').textContent.includes('" +
                 std::to_string(entries) + " 个视频')",
             "listed");
}

// Each click waits for the page to redraw after the one before: clearing the selection puts
// new entry objects behind the same checkboxes.
const std::string kStartThree =
    "const later = (step) => setTimeout(step, 100);\n"
    "const buttons = [...document.querySelectorAll('button')];\n"
    "buttons.find((b) => b.textContent.trim() === '取消全选').click();\n"
    "later(() => {\n"
    "  const boxes = document.querySelectorAll('[data-testid=entry] button[role=checkbox]');\n"
    "  for (let i = 0; i < " +
    std::to_string(kDownloads) +
    "; ++i) boxes[i].click();\n"
    "  later(() => document.querySelector('[data-testid=start]').click());\n"
    "});\n" +
    when_drawn(
        "[...document.querySelectorAll('[data-testid=task-bar]')].filter((bar) => "
        "parseFloat(bar.style.width) > 0).length === " +
            std::to_string(kDownloads),
        "downloading");

// The entry list from top to bottom, 800 px a frame, as in the page benchmark in Chromium;
// for at most 15 s, since a slow window or a list that re-measures its rows as they pass may
// not reach the end this way (how far it came is reported).
const std::string kScrollList = R"js(
const area = document.querySelector('[data-testid=entries]');
const frames = [];
const frame = (t) => {
  frames.push(t);
  const atEnd = area.scrollTop + area.clientHeight >= area.scrollHeight - 1;
  if (!atEnd && t - frames[0] < 15000) {
    area.scrollTop += 800;
    requestAnimationFrame(frame);
    return;
  }
  const gaps = frames.slice(1).map((time, i) => time - frames[i]);
  __probe.report({ scrolled: {
    fps: (frames.length - 1) / ((frames.at(-1) - frames[0]) / 1000),
    longest: Math.max(...gaps),
    over50: gaps.filter((gap) => gap > 50).length,
    frames: frames.length,
    reached: (area.scrollTop + area.clientHeight) / area.scrollHeight,
    last: document.querySelector('[data-entry="9999"]') !== null,
  } });
};
requestAnimationFrame(frame);
)js";

// The Logs page holding a full log, then a flood of lines from the backend at a steady rate
// with auto-scroll on: frames drawn meanwhile, and whether every line arrived in order.
std::string flood_logs() {
  return "const held = " + std::to_string(kLogsHeld) +
         ", rate = " + std::to_string(kFloodPerSecond) + ", total = rate * " +
         std::to_string(kFloodSeconds) + ";\n" + R"js(
document.querySelector('a[href="/logs"]').click();
const store = () => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('logs');
const flood = (count, per_second, prefix) =>
  __VIDLARK__.invoke('probe_log_flood', { count, per_second, prefix });
const until = (done, then) => (done() ? then() : setTimeout(() => until(done, then), 20));
flood(held, 0, 'preload').then(() => until(
  () => document.querySelector('[data-testid=log-area]')?.innerText.includes(`preload ${held - 1}`),
  () => {
    const frames = [];
    let running = true;
    const frame = (t) => { frames.push(t); if (running) requestAnimationFrame(frame); };
    requestAnimationFrame(frame);
    const start = performance.now();
    flood(total, rate, 'flood').then(() => until(
      () => store().logs.at(-1)?.message === `[download] flood ${total - 1}`,
      () => requestAnimationFrame(() => requestAnimationFrame(() => {
        running = false;
        const gaps = frames.slice(1).map((t, i) => t - frames[i]);
        const lines = store().logs;
        let lost = 0;
        const first = total - lines.length;
        lines.forEach((line, k) => { if (line.message !== `[download] flood ${first + k}`) lost++; });
        const area = document.querySelector('[data-testid=log-area]');
        __probe.report({ flooded: {
          seconds: (performance.now() - start) / 1000,
          fps: (frames.length - 1) / ((frames.at(-1) - frames[0]) / 1000),
          longest: Math.max(...gaps),
          over50: gaps.filter((gap) => gap > 50).length,
          lost,
          atBottom: area.scrollTop + area.clientHeight >= area.scrollHeight - 20,
        } });
      }))));
  }));
)js";
}

using Samples = std::vector<double>;

struct Figures {
  Samples splash, download_page, main_started, versions_known, hand_over_margin, listed_after;
  Samples main_mapped;
  std::vector<TreeMemory> idle, listed, downloading, real_idle;
  std::map<std::string, int> processes_downloading;
};

struct Build {
  std::string probe_app;
  std::string app;
  Figures figures;
};

void baseline_round(const std::string& bare, Figures& f,
                    const std::map<std::string, std::string>& env = {}) {
  Subject s(bare, env);
  const double frame = s.wait_ms(has_key("frame"));
  f.splash.push_back(frame);
  f.download_page.push_back(frame);
  settle(kSettle);
  const TreeMemory memory = tree_memory_mib(s.pid());
  f.idle.push_back(memory);
  f.real_idle.push_back(memory);
  f.listed.push_back(memory);
  f.downloading.push_back(memory);
}

void run_in_main(Subject& s, const std::string& body) {
  s.send(Json{{"window", "main"}, {"script", "(() => {\n" + body + "})()"}}.dump());
}

std::map<std::string, std::string> with(std::map<std::string, std::string> env,
                                        const std::map<std::string, std::string>& more) {
  env.insert(more.begin(), more.end());
  env["VIDLARK_PROBE_TRACE"] = "1";
  return env;
}

// When the main page had all three versions (the last of its start-up commands), from exec;
// none from a build that does not report its commands.
std::optional<double> versions_known(const Subject& s) {
  double last = 0;
  for (const char* command : {"get_ytdlp_version", "get_quickjs_version", "get_ffmpeg_version"}) {
    auto at = s.seen_ms(has("answered", command));
    if (!at) return std::nullopt;
    last = std::max(last, *at);
  }
  return last;
}

// The start of a round: exec to the splash's frame and to the Download page's, and how the
// main page's start-up fell between them.
void startup_figures(Subject& s, Figures& f) {
  f.splash.push_back(s.wait_ms(has("frame", "/splashscreen.html")));
  // The main page draws its first frame only once its window is shown.
  f.download_page.push_back(s.wait_ms(has("frame", "/")));
  settle(kSettle);
  const auto known = versions_known(s);
  const auto main_started = s.seen_ms(has("asked", "get_settings"));
  const auto hand_over = s.seen_ms(has("asked", "close_splash"));
  if (known && main_started && hand_over) {
    f.main_started.push_back(*main_started);
    f.versions_known.push_back(*known);
    f.hand_over_margin.push_back(*hand_over - *known);
  }
}

void app_round(const std::string& app, const std::string& playlist, Figures& f) {
  const ScratchHome home;
  install_tools(home.path() / "data", playlist);
  Subject s(app, with(home.environment(), {}));
  startup_figures(s, f);
  f.idle.push_back(tree_memory_mib(s.pid()));

  const auto asked = Clock::now();
  run_in_main(s, analyse_playlist(kEntries));
  f.listed_after.push_back(s.wait_ms(has_key("listed"), asked));
  settle(kSettle);
  f.listed.push_back(tree_memory_mib(s.pid()));

  run_in_main(s, kStartThree);
  s.wait_ms(has_key("downloading"), Clock::now());
  settle(std::chrono::seconds(2));
  f.downloading.push_back(tree_memory_mib(s.pid()));
  f.processes_downloading = process_tree_names(s.pid());
}

// Whether the display shows a window whose title begins with `title`.
bool window_shown(const std::string& title) {
  const std::vector<std::string> args = {"xdotool", "search", "--onlyvisible", "--name",
                                         "^" + title};
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  // A window that closes while it searches makes it print an X error; that is no answer.
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int failed = posix_spawnp(&pid, "xdotool", &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (failed) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The shipped executable reports nothing, so it is watched from outside: the time until
// its main window is mapped, and its memory idle after that. This checks that the
// instrumented host measured above costs what the real one does.
void real_round(const std::string& app, Figures& f) {
  const ScratchHome home;
  install_stand_in_tools(home.path() / "data");
  const auto started = Clock::now();
  Subject s(app, home.environment());
  while (!window_shown(vidlark::kMainWindowTitle)) {
    if (Clock::now() - started > std::chrono::seconds(60)) {
      std::fputs("bench: the main window of the application did not appear\n", stderr);
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  f.main_mapped.push_back(
      std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  settle(kSettle);
  f.real_idle.push_back(tree_memory_mib(s.pid()));
}

Samples pss_of(const std::vector<TreeMemory>& samples) {
  Samples values;
  for (const auto& sample : samples) values.push_back(sample.pss);
  return values;
}

Samples anonymous_of(const std::vector<TreeMemory>& samples) {
  Samples values;
  for (const auto& sample : samples) values.push_back(sample.anonymous);
  return values;
}

Samples private_of(const std::vector<TreeMemory>& samples) {
  Samples values;
  for (const auto& sample : samples) values.push_back(sample.private_only);
  return values;
}

// One row: the medians of the application (and of the earlier build), the bare window's,
// and each against it, as a ratio or, for `difference` rows, as the time added.
class Table {
 public:
  Table(bool before, const char* against) : before_(before) {
    std::printf("%-56s %9s", "figure", "vidlark");
    if (before_) std::printf(" %9s", "before");
    std::printf(" %9s %9s", against, "ratio");
    if (before_) std::printf(" %9s", "before");
    std::printf("\n");
  }

  void row(const std::string& figure, const Samples& now, const Samples* then, const Samples* bare,
           bool difference = false) const {
    std::printf("%-56s %9s", figure.c_str(), number(now).c_str());
    if (before_) std::printf(" %9s", then ? number(*then).c_str() : "-");
    if (!bare) {
      std::printf("\n");
      return;
    }
    std::printf(" %9s %9s", number(*bare).c_str(), against(now, *bare, difference).c_str());
    if (before_) std::printf(" %9s", then ? against(*then, *bare, difference).c_str() : "-");
    std::printf("\n");
  }

 private:
  static std::string number(const Samples& values) {
    if (values.empty()) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", median(values));
    return text;
  }
  static std::string against(const Samples& values, const Samples& bare, bool difference) {
    if (values.empty() || bare.empty()) return "-";
    char text[32];
    if (difference)
      std::snprintf(text, sizeof text, "%+.0f", median(values) - median(bare));
    else
      std::snprintf(text, sizeof text, "%.2f", median(values) / median(bare));
    return text;
  }

  bool before_;
};

// The bare window again with the engine settings the shell makes: what is left between it and
// the splash is the application's own start, the rest is WebKit's and GTK's.
const std::map<std::string, std::string> kShellEngineSetting = {
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"GDK_GL", "disable"},
    {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"}};

// The bare window at the main window's size: what the application holds when idle is
// drawn in that window, and the engine's buffers grow with it.
std::map<std::string, std::string> at_main_window_size(std::map<std::string, std::string> env) {
  for (const auto& spec : vidlark::bridge::app_windows())
    if (spec.label == vidlark::commands::kMainWindowLabel)
      env["VIDLARK_BARE_SIZE"] = std::to_string(spec.width) + "x" + std::to_string(spec.height);
  return env;
}

// The bare windows every round measures: as the splash, with the shell's engine settings, and
// both again at the main window's size.
struct Baselines {
  Figures base, same_engine, main_size, main_size_same_engine;
};

void baseline_rounds(const std::string& bare, Baselines& b) {
  baseline_round(bare, b.base);
  baseline_round(bare, b.same_engine, kShellEngineSetting);
  baseline_round(bare, b.main_size, at_main_window_size({}));
  baseline_round(bare, b.main_size_same_engine, at_main_window_size(kShellEngineSetting));
}

void print_against_main_size(const Table& table, const Figures& a, const Figures* b,
                             const Baselines& bare) {
  for (const auto& [name, baseline] :
       {std::pair{"bare window at the main window's size", &bare.main_size},
        std::pair{"the same, the shell's engine settings", &bare.main_size_same_engine}}) {
    const Samples bare_pss = pss_of(baseline->idle);
    table.row(std::string(name) + ": PSS idle (MiB)", bare_pss, nullptr, nullptr);
    const Samples then_pss = b ? pss_of(b->idle) : Samples{};
    table.row("  PSS, idle on the Download page, against it (MiB)", pss_of(a.idle),
              b ? &then_pss : nullptr, &bare_pss);
    const Samples then_real = b ? pss_of(b->real_idle) : Samples{};
    table.row("  shipped executable: PSS idle, against it (MiB)", pss_of(a.real_idle),
              b ? &then_real : nullptr, &bare_pss);
  }
}

void print_startup(const Build& now, const Build* before, const Baselines& baselines, int rounds) {
  const Figures& base = baselines.base;
  const Figures& same_engine = baselines.same_engine;
  std::printf(
      "application benchmark: median of %d interleaved rounds; bare = bare GTK + WebKitGTK, "
      "one window, one page (its first frame; its memory when idle)%s\n",
      rounds, before ? "; before = the build given with --before" : "");
  const Table table(before != nullptr, "bare");
  const Figures& a = now.figures;
  const Figures* b = before ? &before->figures : nullptr;
  auto then = [&](Samples Figures::*member) { return b ? &(b->*member) : nullptr; };
  table.row("exec -> splash painted (ms)", a.splash, then(&Figures::splash), &base.splash);
  table.row("bare window, the shell's engine settings: first frame (ms)", same_engine.splash,
            nullptr, &base.splash);
  table.row("  exec -> splash painted, added to it (ms, ratio: +ms)", a.splash,
            then(&Figures::splash), &same_engine.splash, true);
  table.row("exec -> Download page shown, tools present (ms)", a.download_page,
            then(&Figures::download_page), &base.download_page);
  table.row("  the same, added to the bare window (ms, ratio: +ms)", a.download_page,
            then(&Figures::download_page), &base.download_page, true);
  table.row("exec -> main page starts its start-up (ms)", a.main_started,
            then(&Figures::main_started), nullptr);
  table.row("exec -> main page knows the three versions (ms)", a.versions_known,
            then(&Figures::versions_known), nullptr);
  table.row("main page ready before close_splash by (ms)", a.hand_over_margin,
            then(&Figures::hand_over_margin), nullptr);
  const std::pair<const char*, std::vector<TreeMemory> Figures::*> states[] = {
      {"idle on the Download page", &Figures::idle},
      {"1,000-entry playlist listed", &Figures::listed},
      {"three downloads running", &Figures::downloading}};
  for (const auto& [state, member] : states) {
    const Samples then_pss = b ? pss_of(b->*member) : Samples{};
    const Samples bare = pss_of(base.*member);
    table.row("PSS, " + std::string(state) + " (MiB)", pss_of(a.*member), b ? &then_pss : nullptr,
              &bare);
  }
  for (const auto& [state, member] : states) {
    const Samples then_private = b ? private_of(b->*member) : Samples{};
    const Samples bare = private_of(base.*member);
    table.row("private, " + std::string(state) + " (MiB)", private_of(a.*member),
              b ? &then_private : nullptr, &bare);
  }
  for (const auto& [state, member] : states) {
    const Samples then_anonymous = b ? anonymous_of(b->*member) : Samples{};
    const Samples bare = anonymous_of(base.*member);
    table.row("anonymous, " + std::string(state) + " (MiB)", anonymous_of(a.*member),
              b ? &then_anonymous : nullptr, &bare);
  }
  {
    const Samples bare = pss_of(same_engine.idle);
    table.row("bare window, the shell's engine settings: PSS idle (MiB)", bare, nullptr, nullptr);
    const Samples then_pss = b ? pss_of(b->idle) : Samples{};
    table.row("  PSS, idle on the Download page, against it (MiB)", pss_of(a.idle),
              b ? &then_pss : nullptr, &bare);
  }
  table.row("shipped executable: exec -> main window mapped (ms)", a.main_mapped,
            then(&Figures::main_mapped), &base.download_page);
  table.row("  the same, added to the bare window (ms, ratio: +ms)", a.main_mapped,
            then(&Figures::main_mapped), &base.download_page, true);
  {
    const Samples now_pss = pss_of(a.real_idle), bare = pss_of(base.real_idle);
    const Samples then_pss = b ? pss_of(b->real_idle) : Samples{};
    table.row("shipped executable: PSS, idle on the Download page (MiB)", now_pss,
              b ? &then_pss : nullptr, &bare);
    const Samples now_private = private_of(a.real_idle), bare_private = private_of(base.real_idle);
    const Samples then_private = b ? private_of(b->real_idle) : Samples{};
    table.row("shipped executable: private, idle on the Download page (MiB)", now_private,
              b ? &then_private : nullptr, &bare_private);
    const Samples now_anonymous = anonymous_of(a.real_idle),
                  bare_anonymous = anonymous_of(base.real_idle);
    const Samples then_anonymous = b ? anonymous_of(b->real_idle) : Samples{};
    table.row("shipped executable: anonymous, idle on the Download page (MiB)", now_anonymous,
              b ? &then_anonymous : nullptr, &bare_anonymous);
  }
  print_against_main_size(table, a, b, baselines);
  table.row("click -> 1,000-entry playlist drawn (ms)", a.listed_after,
            then(&Figures::listed_after), nullptr);
  std::printf("processes counted while downloading:");
  for (const auto& [name, count] : a.processes_downloading)
    std::printf(" %s x%d", name.c_str(), count);
  std::printf("\n");
}

// Each engine setting the shell makes, set back to WebKit's default by the environment (a
// value set there wins over the shell's), and four settings tried and not made: the JIT off,
// only its optimising tiers off (the baseline JIT kept), the C library's allocator in place
// of WebKit's, and an ephemeral web context (no disk cache, no storage databases).
struct EngineVariant {
  const char* name;
  std::map<std::string, std::string> env;
};

const EngineVariant kEngineVariants[] = {
    {"as shipped", {}},
    {"DMA-BUF renderer on", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}},
    // Empty values count as unset for both, and the shell keeps a value that is set.
    {"GL in the main process", {{"GDK_GL", ""}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", ""}}},
    {"JIT off", {{"JSC_useJIT", "0"}}},
    {"optimising JIT off", {{"JSC_useDFGJIT", "0"}}},
    {"C library's allocator", {{"Malloc", "1"}}},
    // A choice of the shell rather than of the environment: the instrumented host makes it.
    {"website data in memory", {{"VIDLARK_PROBE_WEBSITE_DATA", "memory"}}},
};

struct PageFigures {
  Samples splash, download_page, startup_cpu, idle_pss, idle_private;
  Samples listed_after, answer_to_drawn, list_cpu;
  Samples scroll_fps, scroll_longest, scroll_reached, scroll_cpu_per_frame;
  Samples flood_fps, flood_longest, flood_over50, flood_lost, flood_cpu, after_private;
  int last_entry_missing = 0, left_bottom = 0;
};

// Runs `script` in the main page, waits for its report `key` and answers that report's
// value and the processor time the application used meanwhile.
std::pair<Json, double> measured(Subject& s, const std::string& script, const std::string& key) {
  const double cpu = tree_cpu_seconds(s.pid());
  run_in_main(s, script);
  s.wait_ms(has_key(key), Clock::now(), std::chrono::seconds(180));
  return {(*s.seen(has_key(key)))[key], tree_cpu_seconds(s.pid()) - cpu};
}

void pages_round(const std::string& app, const std::string& playlist, const EngineVariant& variant,
                 PageFigures& f) {
  const ScratchHome home;
  install_tools(home.path() / "data", playlist);
  Subject s(app, with(home.environment(), variant.env));
  f.splash.push_back(s.wait_ms(has("frame", "/splashscreen.html")));
  f.download_page.push_back(s.wait_ms(has("frame", "/")));
  settle(kSettle);
  f.startup_cpu.push_back(tree_cpu_seconds(s.pid()));
  const TreeMemory idle = tree_memory_mib(s.pid());
  f.idle_pss.push_back(idle.pss);
  f.idle_private.push_back(idle.private_only);

  const auto clicked = Clock::now();
  const auto [listed, list_cpu] = measured(s, analyse_playlist(kLongList), "listed");
  f.listed_after.push_back(s.wait_ms(has_key("listed"), clicked));
  f.list_cpu.push_back(list_cpu);
  const auto answered = s.seen_ms(has("answered", "fetch_metadata"));
  const auto listed_at = s.seen_ms(has_key("listed"));
  if (answered && listed_at) f.answer_to_drawn.push_back(*listed_at - *answered);

  settle(kSettle);
  const auto [scrolled, scroll_cpu] = measured(s, kScrollList, "scrolled");
  f.scroll_fps.push_back(scrolled["fps"].get<double>());
  f.scroll_longest.push_back(scrolled["longest"].get<double>());
  f.scroll_reached.push_back(100 * scrolled["reached"].get<double>());
  f.scroll_cpu_per_frame.push_back(1000 * scroll_cpu / scrolled["frames"].get<double>());
  if (!scrolled["last"].get<bool>()) ++f.last_entry_missing;

  const auto [flooded, flood_cpu] = measured(s, flood_logs(), "flooded");
  f.flood_fps.push_back(flooded["fps"].get<double>());
  f.flood_longest.push_back(flooded["longest"].get<double>());
  f.flood_over50.push_back(flooded["over50"].get<double>());
  f.flood_lost.push_back(flooded["lost"].get<double>());
  f.flood_cpu.push_back(flood_cpu);
  if (!flooded["atBottom"].get<bool>()) ++f.left_bottom;
  f.after_private.push_back(tree_memory_mib(s.pid()).private_only);
}

void print_engine(const std::vector<PageFigures>& figures, int rounds) {
  std::printf(
      "\nengine settings in the real window: median of %d interleaved rounds, the "
      "instrumented application as shipped, with each of the shell's engine settings back at "
      "WebKit's default, with the script JIT off, whole or its optimising tiers only, with the "
      "C library's allocator and with the website data in memory (in parentheses: against the "
      "first column)\n",
      rounds);
  std::printf("%-56s", "figure");
  for (const auto& variant : kEngineVariants) std::printf(" %20s", variant.name);
  std::printf("\n");
  auto line = [&](const char* figure, Samples PageFigures::*member) {
    std::printf("%-56s", figure);
    for (const auto& f : figures) {
      const Samples& values = f.*member;
      const double first = median(figures.front().*member);
      char text[48];
      if (values.empty())
        std::snprintf(text, sizeof text, "-");
      else if (&f == &figures.front() || first == 0)
        std::snprintf(text, sizeof text, "%.1f", median(values));
      else
        std::snprintf(text, sizeof text, "%.1f (%.2f)", median(values), median(values) / first);
      std::printf(" %20s", text);
    }
    std::printf("\n");
  };
  line("exec -> splash painted (ms)", &PageFigures::splash);
  line("exec -> Download page shown (ms)", &PageFigures::download_page);
  line("processor time until then, 1 s later (s)", &PageFigures::startup_cpu);
  line("PSS, idle on the Download page (MiB)", &PageFigures::idle_pss);
  line("private, idle on the Download page (MiB)", &PageFigures::idle_private);
  line("click -> 10,000-entry list drawn (ms)", &PageFigures::listed_after);
  line("  answer -> drawn (ms)", &PageFigures::answer_to_drawn);
  line("  processor time (s)", &PageFigures::list_cpu);
  line("scrolling the list 800 px a frame: frames per second", &PageFigures::scroll_fps);
  line("  longest frame (ms)", &PageFigures::scroll_longest);
  line("  processor time per frame (ms)", &PageFigures::scroll_cpu_per_frame);
  line("  reached in 15 s (%)", &PageFigures::scroll_reached);
  line("Logs flood, 2,000 lines/s for 10 s: frames per second", &PageFigures::flood_fps);
  line("  longest frame (ms)", &PageFigures::flood_longest);
  line("  frames over 50 ms", &PageFigures::flood_over50);
  line("  processor time (s)", &PageFigures::flood_cpu);
  line("  lines lost or out of order", &PageFigures::flood_lost);
  line("private after the flood (MiB)", &PageFigures::after_private);
  for (size_t i = 0; i < figures.size(); ++i) {
    if (figures[i].last_entry_missing || figures[i].left_bottom)
      std::printf("%s: last entry not reached in %d rounds, Logs not at the newest line in %d\n",
                  kEngineVariants[i].name, figures[i].last_entry_missing, figures[i].left_bottom);
  }
}

// --- Redraws while subscriptions are checked ---

constexpr int kSubscriptions = 100;
constexpr int kFeedEntries = 20;
constexpr double kFrameMs = 1000.0 / 60;

// One RSS feed of short clips under /feed.xml (any query), as a channel's feed would list them.
class FeedServer {
 public:
  FeedServer() {
    server_.Get("/feed.xml", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(feed_, "application/rss+xml; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    for (int i = kFeedEntries; i >= 1; --i) {
      const std::string clip = origin() + "/media/clip.mp4?n=" + std::to_string(i);
      items_ += "<item><title>片段 " + std::to_string(i) + "</title><link>" + clip +
                "</link><enclosure url=\"" + clip + "\" type=\"video/mp4\" length=\"1\"/><guid>" +
                std::to_string(i) + "</guid></item>\n";
    }
    feed_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>"
        "片段</title><link>" +
        origin() + "/</link><description>clips</description>\n" + items_ + "</channel></rss>";
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FeedServer() {
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::string items_, feed_;
  int port_ = 0;
  std::thread thread_;
};

// Debian's yt-dlp behind the shim that drops the argument pair it predates, FFmpeg from the
// system, and a QuickJS stand-in (only ever handed to yt-dlp).
void install_real_tools(const fs::path& data_home) {
  install_stand_in_tools(data_home);
  const fs::path bin = tool_folder(data_home);
  fs::copy_file(DEBIAN_YTDLP, bin / "yt-dlp", fs::copy_options::overwrite_existing);
  for (const char* tool : {"ffmpeg", "ffprobe"}) {
    fs::remove(bin / tool);
    fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
  }
}

fs::path subscriptions_file(const fs::path& data_home) {
  return data_home / vidlark::kAppIdentifier / vidlark::downloader::kSubscriptionsFile;
}

// `count` subscriptions of the feed, never checked, so all are due when the window starts; the
// first check only marks what it finds as seen, so nothing is downloaded.
void follow_feed(const fs::path& data_home, const std::string& origin, const fs::path& folder,
                 int count) {
  vidlark::Json list = vidlark::Json::array();
  for (int i = 0; i < count; ++i) {
    vidlark::downloader::Subscription s;
    s.id = "bench" + std::to_string(i);
    s.url = origin + "/feed.xml?s=" + std::to_string(i);
    s.name = "订阅 " + std::to_string(i + 1);
    s.options = {false, "best", folder.string(), "mp4"};
    s.interval = vidlark::downloader::CheckInterval::Hourly;
    s.first_check_marks_seen = true;
    s.added_at = vidlark::Timestamp::now();
    list.push_back(vidlark::downloader::to_json(s));
  }
  std::ofstream(subscriptions_file(data_home), std::ios::trunc) << list.dump();
}

// How many of the stored subscriptions have been checked (the file is replaced whole on
// every change, so a read never sees half of one).
int checked_count(const fs::path& data_home) {
  std::ifstream in(subscriptions_file(data_home));
  const Json list = Json::parse(in, nullptr, false);
  if (!list.is_array()) return 0;
  int checked = 0;
  for (const auto& s : list) checked += s.contains("last_check") && !s["last_check"].is_null();
  return checked;
}

// The feed listings running now: yt-dlp processes asked for this server's feed.
int listings_running(const std::string& origin) {
  int running = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string line{std::istreambuf_iterator<char>(in), {}};
    std::replace(line.begin(), line.end(), '\0', ' ');
    // The shim and the yt-dlp it becomes are one process (exec).
    if (line.find("yt-dlp") != std::string::npos && line.find(origin) != std::string::npos)
      ++running;
  }
  return running;
}

// Shows `screen` (the sidebar link to it), lets it draw, then reports the intervals between
// animation frames over 5 s as {phase: name, gaps: [...]}.
std::string frames_on(const std::string& screen, const std::string& phase) {
  return "document.querySelector('a[href=\"" + screen + "\"]').click();\n" + "const phase = '" +
         phase + "';\n" + R"js(
setTimeout(() => {
  const frames = [];
  const frame = (t) => {
    frames.push(t);
    if (t - frames[0] < 5000) return requestAnimationFrame(frame);
    __probe.report({ phase, gaps: frames.slice(1).map((time, i) => time - frames[i]) });
  };
  requestAnimationFrame(frame);
}, 500);
)js";
}

struct FrameGaps {
  Samples download_busy, subscriptions_busy, download_idle, subscriptions_idle;
  Samples checked_in_busy_windows, all_checked_after;
  int most_listings = 0;
  int rounds_incomplete = 0;
};

// The value below which `share` of the values lie.
double percentile(Samples values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void subscriptions_round(const std::string& app, FrameGaps& f) {
  const ScratchHome home;
  const fs::path data = home.path() / "data";
  install_real_tools(data);
  const FeedServer feed;
  follow_feed(data, feed.origin(), home.path() / "home" / "Downloads", kSubscriptions);

  std::atomic<bool> watching = true;
  std::atomic<int> most = 0;
  std::thread watcher([&] {
    while (watching) {
      most = std::max(most.load(), listings_running(feed.origin()));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  Subject s(app, home.environment());
  const auto started = Clock::now();
  s.wait_ms(has("frame", "/"));
  auto phase = [&](const std::string& screen, const std::string& name, Samples& into) {
    run_in_main(s, frames_on(screen, name));
    s.wait_ms(has("phase", name), Clock::now(), std::chrono::seconds(60));
    const Json report = *s.seen(has("phase", name));
    for (const auto& gap : report["gaps"]) into.push_back(gap.get<double>());
  };
  const int before = checked_count(data);
  phase("/", "download-busy", f.download_busy);
  phase("/subscriptions", "subscriptions-busy", f.subscriptions_busy);
  f.checked_in_busy_windows.push_back(checked_count(data) - before);

  while (checked_count(data) < kSubscriptions && Clock::now() - started < std::chrono::minutes(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  if (checked_count(data) < kSubscriptions) ++f.rounds_incomplete;
  f.all_checked_after.push_back(std::chrono::duration<double>(Clock::now() - started).count());
  settle(std::chrono::seconds(2));
  phase("/subscriptions", "subscriptions-idle", f.subscriptions_idle);
  phase("/", "download-idle", f.download_idle);
  watching = false;
  watcher.join();
  f.most_listings = std::max(f.most_listings, most.load());
}

void print_subscriptions(const FrameGaps& f, int rounds) {
  std::printf(
      "\nredraws while %d due subscriptions of a local %d-entry feed are checked (Debian's "
      "yt-dlp), against the same screens once all are checked: animation-frame intervals over "
      "5 s per screen, pooled over %d rounds\n",
      kSubscriptions, kFeedEntries, rounds);
  // The page's frame times come in whole milliseconds: 17 ms is a frame on time at 60 Hz.
  std::printf("%-40s %9s %9s %9s %9s %9s %9s\n", "screen", "frames", "median", "p95", ">17ms",
              ">25ms", "longest");
  auto line = [](const char* name, const Samples& gaps) {
    const auto over = [&](double bound) {
      return std::count_if(gaps.begin(), gaps.end(), [bound](double gap) { return gap > bound; });
    };
    std::printf("%-40s %9zu %9.1f %9.1f %9ld %9ld %9.1f\n", name, gaps.size(),
                percentile(gaps, 0.5), percentile(gaps, 0.95),
                static_cast<long>(over(std::ceil(kFrameMs))),
                static_cast<long>(over(1.5 * kFrameMs)),
                gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
  };
  line("下载, checks running (ms)", f.download_busy);
  line("下载, idle (ms)", f.download_idle);
  line("订阅, checks running (ms)", f.subscriptions_busy);
  line("订阅, idle (ms)", f.subscriptions_idle);
  auto ratio = [](const char* name, const Samples& busy, const Samples& idle, double share) {
    std::printf("%-40s %9.2f\n", name, percentile(busy, share) / percentile(idle, share));
  };
  ratio("下载: median, busy / idle", f.download_busy, f.download_idle, 0.5);
  ratio("下载: p95, busy / idle", f.download_busy, f.download_idle, 0.95);
  ratio("订阅: median, busy / idle", f.subscriptions_busy, f.subscriptions_idle, 0.5);
  ratio("订阅: p95, busy / idle", f.subscriptions_busy, f.subscriptions_idle, 0.95);
  std::printf("checks completed during the two busy windows (median): %.0f of %d\n",
              median(f.checked_in_busy_windows), kSubscriptions);
  std::printf("exec -> all %d checked (s, median): %.1f\n", kSubscriptions,
              median(f.all_checked_after));
  std::printf("most feed listings running at once (all rounds): %d\n", f.most_listings);
  if (f.rounds_incomplete)
    std::printf("rounds in which not all were checked within 5 minutes: %d\n", f.rounds_incomplete);
}

struct Options {
  std::string probe_app, app, bare;
  int rounds = 5;
  std::optional<Build> before;
  bool engine = false;
  bool only_engine = false;
  bool subscriptions = false;
  bool only_subscriptions = false;
  bool beside_webkit = false;
};

std::optional<Options> parse(int argc, char** argv) {
  if (argc < 4) return std::nullopt;
  Options options;
  options.probe_app = argv[1];
  options.app = argv[2];
  options.bare = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--before" && i + 2 < argc) {
      options.before = Build{argv[i + 1], argv[i + 2], {}};
      i += 2;
    } else if (arg == "--engine") {
      options.engine = true;
    } else if (arg == "--only-engine") {
      options.only_engine = true;
    } else if (arg == "--subscriptions") {
      options.subscriptions = true;
    } else if (arg == "--only-subscriptions") {
      options.only_subscriptions = true;
    } else if (arg == "--beside-webkit") {
      options.beside_webkit = true;
    } else if (std::atoi(arg.c_str()) > 0) {
      options.rounds = std::atoi(arg.c_str());
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) {
    std::fputs(
        "usage: bench_app PROBE_APP APP BARE_WEBKIT [ROUNDS] [--before PROBE_APP APP] "
        "[--engine | --only-engine] [--subscriptions | --only-subscriptions] [--beside-webkit] "
        "(on a display)\n",
        stderr);
    return 2;
  }
  ThumbnailServer thumbnails;
  const std::string playlist = playlist_document(kEntries, &thumbnails);
  Build now{options->probe_app, options->app, {}};
  // Another WebKit program left running through every round, as on a desktop that has one:
  // the library pages are then shared with it, and PSS counts each program's part of them.
  std::optional<Subject> neighbour;
  if (options->beside_webkit) {
    neighbour.emplace(options->bare, std::map<std::string, std::string>{});
    neighbour->wait_ms(has_key("frame"));
    std::printf("every round runs beside one bare window left open\n");
  }
  const bool only_other = options->only_engine || options->only_subscriptions;
  Baselines bare;
  for (int round = 0; round < (only_other ? 0 : options->rounds); ++round) {
    baseline_rounds(options->bare, bare);
    app_round(now.probe_app, playlist, now.figures);
    real_round(now.app, now.figures);
    if (options->before) {
      app_round(options->before->probe_app, playlist, options->before->figures);
      real_round(options->before->app, options->before->figures);
    }
  }
  if (!only_other) {
    print_startup(now, options->before ? &*options->before : nullptr, bare, options->rounds);
    std::printf("thumbnails served from 127.0.0.1 in all rounds: %ld\n", thumbnails.served());
  }

  if (options->engine || options->only_engine) {
    const std::string long_list = playlist_document(kLongList, nullptr);
    std::vector<PageFigures> figures(std::size(kEngineVariants));
    // Each round starts with the next variant, so none always runs first (after the
    // start-up rounds, or while the machine is busiest).
    for (int round = 0; round < options->rounds; ++round)
      for (size_t k = 0; k < figures.size(); ++k) {
        const size_t i = (k + static_cast<size_t>(round)) % figures.size();
        pages_round(now.probe_app, long_list, kEngineVariants[i], figures[i]);
      }
    print_engine(figures, options->rounds);
  }

  if (options->subscriptions || options->only_subscriptions) {
    FrameGaps gaps;
    for (int round = 0; round < options->rounds; ++round) subscriptions_round(now.probe_app, gaps);
    print_subscriptions(gaps, options->rounds);
  }
  return 0;
}

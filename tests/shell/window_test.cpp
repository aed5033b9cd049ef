#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "config/identity.hpp"
#include "downloader/fake_ytdlp.hpp"
#include "probe_session.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::testing {
namespace {

bool is_mounted(const Json& report, const std::string& page) {
  return report.is_object() && report.value("mounted", "") == page;
}

void wait_both_pages(ProbeSession& session) {
  ASSERT_TRUE(session.wait_report([](const Json& r) { return is_mounted(r, "/"); }));
  ASSERT_TRUE(
      session.wait_report([](const Json& r) { return is_mounted(r, "/splashscreen.html"); }));
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The application's mapped windows, as the X server sees them.
std::vector<std::string> visible_windows(ProbeSession& s) {
  return split_lines(s.x({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(s.pid())}));
}

// Asks for the hand-over from the splash page and waits until the main window is the one
// mapped window; answers its X id, or "" when that did not happen.
std::string hand_over(ProbeSession& s) {
  s.run_script("splashscreen", "__VIDLARK__.invoke('close_splash');");
  std::vector<std::string> mapped;
  const bool shown = s.wait_x([&] {
    mapped = visible_windows(s);
    return mapped.size() == 1 &&
           s.x({"xdotool", "getwindowname", mapped[0]}) == std::string(kMainWindowTitle) + "\n";
  });
  return shown ? mapped[0] : "";
}

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};

Geometry geometry(ProbeSession& s, const std::string& window) {
  Geometry g;
  for (const auto& line : split_lines(s.x({"xwininfo", "-id", window}))) {
    auto number = [&](const char* key, int& out) {
      if (auto at = line.find(key); at != std::string::npos)
        out = std::stoi(line.substr(at + std::strlen(key)));
    };
    number("Absolute upper-left X:", g.x);
    number("Absolute upper-left Y:", g.y);
    number("Width:", g.width);
    number("Height:", g.height);
  }
  return g;
}

// The window manager lists the window once it manages it; only then does it act on
// requests about it.
bool managed(ProbeSession& s, const std::string& window) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(window));
  const std::string list = s.x({"xprop", "-root", "_NET_CLIENT_LIST"});
  return list.find(std::string(hex) + ",") != std::string::npos ||
         list.find(std::string(hex) + "\n") != std::string::npos;
}

// The close question once it is shown and managed: its window id, empty when it never came.
std::string wait_for_close_question(ProbeSession& s) {
  std::string found;
  s.wait_x([&] {
    found.clear();
    for (const auto& window : visible_windows(s)) {
      if (s.x({"xdotool", "getwindowname", window}) == "关闭 Vidlark\n" && managed(s, window))
        found = window;
    }
    return !found.empty();
  });
  return found;
}

std::vector<std::string> visible_vidlark_windows(ProbeSession& s) {
  return split_lines(s.x({"xdotool", "search", "--onlyvisible", "--name", "^Vidlark"}));
}

// Waits for the main window to be the one shown and managed, then minimises it: answers its
// id once no window of the application is visible, nothing when that never came.
std::optional<std::string> minimise_the_main_window(ProbeSession& s) {
  std::vector<std::string> shown;
  if (!s.wait_x([&] {
        shown = visible_vidlark_windows(s);
        return shown.size() == 1 &&
               s.x({"xdotool", "getwindowname", shown[0]}) == std::string(kMainWindowTitle) + "\n";
      }))
    return std::nullopt;
  const std::string main_window = shown[0];
  if (!s.wait_x([&] { return managed(s, main_window); })) return std::nullopt;
  s.x({"xdotool", "windowminimize", "--sync", main_window});
  if (!s.wait_x([&] { return visible_vidlark_windows(s).empty(); })) return std::nullopt;
  return main_window;
}

void close_like_the_user(ProbeSession& s, const std::string& window) {
  ASSERT_TRUE(s.wait_x([&] { return managed(s, window); }));
  s.x({CLOSE_WINDOW, window});
}

Json window_named(const Json& states, const std::string& label) {
  for (const auto& state : states)
    if (state["label"] == label) return state;
  return nullptr;
}

TEST(Windows, AtStartOnlyTheCentredFramelessSplashIsMapped) {
  ProbeSession s;
  wait_both_pages(s);
  auto states = s.call("main", "windows", "__VIDLARK__.invoke('probe_windows')");
  ASSERT_TRUE(states);
  const Json& windows = (*states)["ok"];
  ASSERT_EQ(windows.size(), 2u) << windows.dump();
  EXPECT_EQ(window_named(windows, "main"), Json({{"label", "main"},
                                                 {"title", kMainWindowTitle},
                                                 {"visible", false},
                                                 {"width", 1300},
                                                 {"height", 900},
                                                 {"decorated", true},
                                                 {"resizable", true}}));
  EXPECT_EQ(window_named(windows, "splashscreen"), Json({{"label", "splashscreen"},
                                                         {"title", "Vidlark Loading"},
                                                         {"visible", true},
                                                         {"width", 400},
                                                         {"height", 300},
                                                         {"decorated", false},
                                                         {"resizable", false}}));

  std::vector<std::string> mapped;
  ASSERT_TRUE(s.wait_x([&] { return (mapped = visible_windows(s)).size() == 1; })) << mapped.size();
  EXPECT_EQ(s.x({"xdotool", "getwindowname", mapped[0]}), "Vidlark Loading\n");
  ASSERT_TRUE(s.wait_x([&] { return managed(s, mapped[0]); }));
  const Geometry g = geometry(s, mapped[0]);
  EXPECT_EQ(g.width, 400);
  EXPECT_EQ(g.height, 300);
  EXPECT_EQ(g.x, (1920 - 400) / 2);
  EXPECT_EQ(g.y, (1080 - 300) / 2);
  EXPECT_NE(s.x({"xprop", "-id", mapped[0], "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE"),
            std::string::npos);
  // Motif hints: flags 0x2 (decorations given), decorations 0.
  EXPECT_NE(s.x({"xprop", "-id", mapped[0], "_MOTIF_WM_HINTS"}).find("= 0x2, 0x0, 0x0"),
            std::string::npos);
}

// The splash is drawn first: the hidden main page starts only once the splash page has
// loaded, so its scripts never hold up the splash on the web process they share.
TEST(Windows, TheMainPageStartsOnlyOnceTheSplashPageHasLoaded) {
  ProbeSession s;
  auto at = [&](const char* key, const std::string& page) -> std::optional<double> {
    auto report =
        s.wait_report([&](const Json& r) { return r.is_object() && r.value(key, "") == page; });
    if (!report) return std::nullopt;
    return (*report)["at"].get<double>();
  };
  const auto splash_loaded = at("loaded", "/splashscreen.html");
  const auto main_started = at("started", "/");
  ASSERT_TRUE(splash_loaded && main_started);
  EXPECT_GE(*main_started, *splash_loaded);
  // Both windows exist from the start, and the main one stays hidden.
  auto states = s.call("main", "windows", "__VIDLARK__.invoke('probe_windows')");
  ASSERT_TRUE(states);
  EXPECT_EQ(window_named((*states)["ok"], "main")["visible"], false);
}

TEST(Windows, CloseSplashHandsOverToTheMainWindowAndRepeatsHarmlessly) {
  ProbeSession s;
  wait_both_pages(s);
  // The splash page is gone before its answer could arrive; the main page asks again below.
  const std::string main_window = hand_over(s);
  ASSERT_NE(main_window, "");
  const Geometry g = geometry(s, main_window);
  EXPECT_EQ(g.width, 1300);
  EXPECT_EQ(g.height, 900);

  auto again = s.call("main", "again", "__VIDLARK__.invoke('close_splash')");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["ok"], nullptr);
  auto states = s.call("main", "after", "__VIDLARK__.invoke('probe_windows')");
  ASSERT_EQ((*states)["ok"].size(), 1u);
  EXPECT_EQ((*states)["ok"][0]["label"], "main");
  EXPECT_EQ((*states)["ok"][0]["visible"], true);
}

TEST(Windows, TheMainWindowKeepsItsMinimumSizeWhenResizedBelowIt) {
  ProbeSession s;
  wait_both_pages(s);
  const std::string main_window = hand_over(s);
  ASSERT_NE(main_window, "");
  ASSERT_TRUE(s.wait_x([&] { return managed(s, main_window); }));
  auto resized_to = [&](int width, int height) {
    return s.wait_x([&] {
      const Geometry g = geometry(s, main_window);
      return g.width == width && g.height == height;
    });
  };
  // A size above the limit is granted as asked, so the window manager does act on requests.
  s.x({"xdotool", "windowsize", main_window, "800", "600"});
  ASSERT_TRUE(resized_to(800, 600));
  s.x({"xdotool", "windowsize", main_window, "500", "400"});
  EXPECT_TRUE(resized_to(720, 560))
      << geometry(s, main_window).width << "x" << geometry(s, main_window).height;
}

TEST(Windows, ClosingTheMainWindowEndsTheProcess) {
  ProbeSession s;
  wait_both_pages(s);
  const std::string main_window = hand_over(s);
  ASSERT_NE(main_window, "");
  close_like_the_user(s, main_window);
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 0);
}

TEST(Windows, ClosingTheSplashBeforeTheHandOverEndsTheApplication) {
  ProbeSession s;
  wait_both_pages(s);
  std::vector<std::string> mapped;
  ASSERT_TRUE(s.wait_x([&] { return (mapped = visible_windows(s)).size() == 1; }));
  close_like_the_user(s, mapped[0]);
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 0);
}

// The web processes the host started: its children named as WebKit names them (the name
// the kernel keeps is cut to 15 characters).
std::vector<long> web_processes(long host) {
  std::vector<long> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (parent == host && line.substr(open + 1, close - open - 1) == "WebKitWebProces")
      found.push_back(std::stol(name));
  }
  return found;
}

double now_ms() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
}

// When `page`'s scripts started or it had loaded (`key`) after `after`, in the pages' clock.
std::optional<double> page_time(ProbeSession& s, const char* key, const std::string& page,
                                double after) {
  auto report = s.wait_report([&](const Json& r) {
    return r.is_object() && r.value(key, "") == page && r["at"].get<double>() > after;
  });
  if (!report) return std::nullopt;
  return (*report)["at"].get<double>();
}

// The pages share one web process. Killed, both pages load again in the usual order and
// answer; killed again, the pages are taken as broken: the windows go, a box says so, and
// the application ends with 1 once it is answered.
TEST(Windows, AKilledWebProcessReloadsThePagesOnceThenTheApplicationSaysSoAndEnds) {
  ProbeSession s;
  wait_both_pages(s);
  auto kill_web_process = [&] {
    std::vector<long> pids;
    EXPECT_TRUE(s.wait_x([&] { return !(pids = web_processes(s.pid())).empty(); }));
    for (long pid : pids) kill(static_cast<pid_t>(pid), SIGKILL);
    return !pids.empty();
  };

  const double killed_at = now_ms();
  ASSERT_TRUE(kill_web_process());
  const auto splash_loaded = page_time(s, "loaded", "/splashscreen.html", killed_at);
  const auto main_started = page_time(s, "started", "/", killed_at);
  ASSERT_TRUE(splash_loaded && main_started);
  EXPECT_GE(*main_started, *splash_loaded);
  EXPECT_EQ(s.call("main", "after-reload", "__VIDLARK__.invoke('probe_echo_sync', {text: 'ok'})"),
            Json({{"name", "after-reload"}, {"ok", "ok"}}));
  std::vector<std::string> mapped;
  EXPECT_TRUE(s.wait_x([&] { return (mapped = visible_windows(s)).size() == 1; }));

  ASSERT_TRUE(kill_web_process());
  std::string box;
  ASSERT_TRUE(s.wait_x([&] {
    const auto shown = visible_windows(s);
    if (shown.size() != 1 || s.x({"xdotool", "getwindowname", shown[0]}) != "Vidlark\n")
      return false;
    box = shown[0];
    return managed(s, box);
  })) << "the windows stay or no box says why";
  s.x({"xdotool", "windowactivate", "--sync", box, "key", "Return"});
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 1);
}

TEST(Assets, UnknownPathsServeTheMainDocument) {
  ProbeSession s;
  wait_both_pages(s);
  auto same = s.call("main", "fallback",
                     "Promise.all(['/settings', '/index.html', '/history/x'].map((p) => "
                     "fetch(p).then((r) => r.text())))"
                     ".then(([a, b, c]) => a === b && b === c && b.includes('main test page'))");
  EXPECT_EQ((*same)["ok"], true);
  auto type =
      s.call("main", "type", "fetch('/test.js').then((r) => r.headers.get('Content-Type'))");
  EXPECT_EQ((*type)["ok"], "text/javascript");

  s.run_script("main", "location.href = '/settings';");
  EXPECT_TRUE(s.wait_report([](const Json& r) { return is_mounted(r, "/settings"); }));
  auto title = s.call("main", "title", "Promise.resolve(document.title)");
  EXPECT_EQ((*title)["ok"], "main test page");
}

TEST(Bridge, CommandsRoundTripWithTheirAnswersAndErrors) {
  ProbeSession s;
  wait_both_pages(s);
  struct Case {
    const char* name;
    const char* promise;
    Json expected;
  };
  const Case cases[] = {
      {"unknown",
       "__VIDLARK__.invoke('x')",
       {{"name", "unknown"}, {"error", "Command x not found"}}},
      {"case",
       "__VIDLARK__.invoke('Close_Splash')",
       {{"name", "case"}, {"error", "Command Close_Splash not found"}}},
      {"sync",
       "__VIDLARK__.invoke('probe_echo_sync', {text: '同步'})",
       {{"name", "sync"}, {"ok", "同步"}}},
      {"async",
       "__VIDLARK__.invoke('probe_echo_async', {text: 'later', extra: 1})",
       {{"name", "async"}, {"ok", "later"}}},
      {"args",
       "__VIDLARK__.invoke('probe_echo_sync')",
       {{"name", "args"},
        {"error",
         "invalid args `text` for command `probe_echo_sync`: command probe_echo_sync missing "
         "required key text"}}},
      {"real",
       "__VIDLARK__.invoke('get_settings').then((s) => typeof s.download_path)",
       {{"name", "real"}, {"ok", "string"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(s.call("main", c.name, c.promise), c.expected) << c.name;
}

TEST(Bridge, ABurstOfEventsReachesEveryPageCompleteAndInOrder) {
  ProbeSession s;
  wait_both_pages(s);
  constexpr int kCount = 10000;
  s.run_script("splashscreen", "collect('burst');");
  auto emitted = s.call("main", "emit",
                        "(() => { window.stop = collect('burst'); collect('other');"
                        " return __VIDLARK__.invoke('probe_emit', {event: 'burst', count: " +
                            std::to_string(kCount) + "}); })()");
  EXPECT_EQ((*emitted)["ok"], kCount);
  const std::string check =
      "new Promise((resolve) => { const seen = collected.burst; const done = () => seen.length "
      ">= " +
      std::to_string(kCount) +
      "; const poll = () => done() ? resolve({n: seen.length, ordered: seen.every((v, i) => v === "
      "i),"
      " other: collected.other ? collected.other.length : -1}) : setTimeout(poll, 10); poll(); })";
  for (const char* window : {"main", "splashscreen"}) {
    auto got = s.call(window, std::string("got-") + window, check);
    ASSERT_TRUE(got) << window;
    EXPECT_EQ((*got)["ok"]["n"], kCount) << window;
    EXPECT_EQ((*got)["ok"]["ordered"], true) << window;
  }
  // A removed subscription gets nothing more.
  auto after =
      s.call("main", "stopped",
             "(() => { stop(); return __VIDLARK__.invoke('probe_emit', {event: 'burst', count: 3})"
             ".then(() => __VIDLARK__.invoke('probe_emit', {event: 'other', count: 1}))"
             ".then(() => new Promise((resolve) => { const poll = () => collected.other.length ?"
             " resolve(collected.burst.length) : setTimeout(poll, 10); poll(); })); })()");
  EXPECT_EQ((*after)["ok"], kCount);
}

TEST(Bridge, PagesOfAnotherOriginCannotInvokeOrLeave) {
  ProbeSession s;
  wait_both_pages(s);
  s.run_script("main", "location.href = '/foreign.html';");
  auto found = s.outcome("foreign");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["ok"], Json({{"origin", "null"},
                                  {"bridge", "undefined"},
                                  {"handler", "undefined"},
                                  {"parentDocument", "refused"}}));
  // Navigating the window off the application's origin is refused; the page stays.
  s.run_script("main", "window.marker = 1; location.href = 'data:text/html,<p>elsewhere</p>';");
  auto stayed = s.call("main", "stayed",
                       "__VIDLARK__.invoke('probe_echo_async', {text: ''}).then(() => "
                       "[window.marker, location.pathname])");
  EXPECT_EQ((*stayed)["ok"], Json({1, "/foreign.html"}));
  EXPECT_FALSE(s.wait_report([](const Json& r) { return r.is_object() && r.contains("forged"); },
                             std::chrono::seconds(0)));
}

TEST(Bridge, PageScriptsCannotDeliverEventsOrTakeTheBridge) {
  ProbeSession s;
  wait_both_pages(s);
  // A forged hand-over and forged events on its port reach no handler; the bridge's own
  // channel still carries invocations.
  auto got = s.call("main", "forged",
                    "(() => { let forged = 0; __VIDLARK__.listen('download-log', () => forged++);"
                    " const channel = new MessageChannel();"
                    " window.postMessage('vidlark:bridge', '*', [channel.port2]);"
                    " channel.port1.postMessage({ events: [['download-log', {}]] });"
                    " return new Promise((resolve) => setTimeout(resolve, 100))"
                    ".then(() => __VIDLARK__.invoke('probe_echo_sync', { text: 'real' }))"
                    ".then((echo) => ({ echo, forged, deliver: typeof __VIDLARK__.deliver,"
                    " hidden: typeof window.__vidlarkDeliver })); })()");
  ASSERT_TRUE(got);
  EXPECT_EQ(
      (*got)["ok"],
      Json({{"echo", "real"}, {"forged", 0}, {"deliver", "undefined"}, {"hidden", "undefined"}}));
}

TEST(Bridge, ASlowVersionProbeLeavesTheWindowResponsive) {
  TempProfile profile;
  const auto release = profile.root() / "release";
  write_executable(profile.bin_dir() / "yt-dlp", "#!/bin/sh\nwhile [ ! -e '" + release.string() +
                                                     "' ]; do sleep 0.02; done\necho 2025.01.01\n");
  ProbeSession s;
  wait_both_pages(s);
  s.run_script("main", "outcome('version', __VIDLARK__.invoke('get_ytdlp_version'));");
  auto echo = s.call("main", "echo", "__VIDLARK__.invoke('probe_echo_sync', {text: 'still here'})");
  EXPECT_EQ(echo, Json({{"name", "echo"}, {"ok", "still here"}}));
  EXPECT_FALSE(s.wait_report([](const Json& r) { return r.value("name", "") == "version"; },
                             std::chrono::seconds(0)))
      << "the probe answered before its tool could end";
  write_text(release, "");
  EXPECT_EQ(s.outcome("version"), Json({{"name", "version"}, {"ok", "2025.01.01"}}));
}

TEST(Links, AClickOnAnOutsideLinkOpensTheSystemHandler) {
  TempProfile profile;
  const auto bin = profile.root() / "bin";
  const auto record = profile.root() / "opened";
  write_executable(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.string() +
                                         ".tmp\"\nmv \"" + record.string() + ".tmp\" \"" +
                                         record.string() + "\"\n");
  const char* path = std::getenv("PATH");
  ProbeSession s({{"PATH", bin.string() + ":" + (path ? path : "")}});
  wait_both_pages(s);
  const std::string main_window = hand_over(s);
  ASSERT_NE(main_window, "");
  // Drawn once shown: from then on the page takes clicks.
  ASSERT_TRUE(
      s.wait_report([](const Json& r) { return r.is_object() && r.value("frame", "") == "/"; }));
  s.x({"xdotool", "mousemove", "--window", main_window, "--sync", "100", "100", "click", "1"});
  ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(record); }));
  EXPECT_EQ(read_text(record), "https://example.invalid/page\n");
  auto where = s.call("main", "where", "Promise.resolve(location.pathname)");
  EXPECT_EQ((*where)["ok"], "/");
}

TEST(Facilities, TheFolderPickerAnswersTheChosenFolderOrNothing) {
  TempProfile profile;
  const auto start = profile.root() / "start here";
  std::filesystem::create_directories(start);
  ProbeSession s;
  wait_both_pages(s);
  auto dialog = [&] {
    std::string found;
    s.wait_x([&] {
      for (const auto& window : visible_windows(s)) {
        if (s.x({"xdotool", "getwindowname", window}) != "Vidlark Loading\n" && managed(s, window))
          found = window;
      }
      return !found.empty();
    });
    return found;
  };
  const std::string pick = "__VIDLARK__.invoke('shell:pick_folder', {defaultPath: " +
                           write_compact_json(Json(start.string())) + "})";
  s.run_script("splashscreen", "outcome('cancelled', " + pick + ");");
  const std::string first = dialog();
  ASSERT_FALSE(first.empty());
  close_like_the_user(s, first);
  EXPECT_EQ(s.outcome("cancelled"), Json({{"name", "cancelled"}, {"ok", nullptr}}));

  s.run_script("splashscreen", "outcome('chosen', " + pick + ");");
  const std::string second = dialog();
  ASSERT_FALSE(second.empty());
  s.x({"xdotool", "windowactivate", "--sync", second, "key", "Return"});
  EXPECT_EQ(s.outcome("chosen"), Json({{"name", "chosen"}, {"ok", start.string()}}));
}

// The cancel path is the folder picker's own; what differs is that a file is opened, and
// that the one named before is offered again.
TEST(Facilities, TheFilePickerAnswersTheFileNamedBefore) {
  TempProfile profile;
  const auto file = profile.root() / "cookies folder" / "cookies.txt";
  write_text(file, "# Netscape HTTP Cookie File\n");
  ProbeSession s;
  wait_both_pages(s);
  s.run_script("splashscreen",
               "outcome('file', __VIDLARK__.invoke('shell:pick_file', "
               "{defaultPath: " +
                   write_compact_json(Json(file.string())) + "}));");
  std::string dialog;
  ASSERT_TRUE(s.wait_x([&] {
    for (const auto& window : visible_windows(s)) {
      if (s.x({"xdotool", "getwindowname", window}) != "Vidlark Loading\n" && managed(s, window))
        dialog = window;
    }
    return !dialog.empty();
  }));
  s.x({"xdotool", "windowactivate", "--sync", dialog, "key", "Return"});
  EXPECT_EQ(s.outcome("file"), Json({{"name", "file"}, {"ok", file.string()}}));
}

TEST(Facilities, ThePageCanDragTheFramelessSplash) {
  ProbeSession s;
  wait_both_pages(s);
  std::vector<std::string> mapped;
  ASSERT_TRUE(
      s.wait_x([&] { return (mapped = visible_windows(s)).size() == 1 && managed(s, mapped[0]); }));
  const Geometry before = geometry(s, mapped[0]);
  s.run_script("splashscreen",
               "document.addEventListener('mousedown', () => outcome('drag', "
               "__VIDLARK__.invoke('shell:start_drag')));");
  s.x({"xdotool", "mousemove", "--window", mapped[0], "--sync", "50", "50", "mousedown", "1"});
  ASSERT_TRUE(s.outcome("drag"));
  s.x({"xdotool", "mousemove_relative", "--sync", "100", "80"});
  s.x({"xdotool", "mousemove_relative", "--sync", "20", "20", "mouseup", "1"});
  EXPECT_TRUE(s.wait_x([&] { return geometry(s, mapped[0]).x != before.x; }));
}

// sh -c's script that starts the notification-area host ($0, its ready file $1) and, once it
// is up, becomes the program after them ("$@" from $2).
constexpr const char* kAfterTheTrayHost =
    "\"$0\" \"$1\" & while [ ! -e \"$1\" ]; do sleep 0.05; done; shift; exec \"$@\"";

// A download started from the page, into a folder of the profile.
std::string start_download_script(const TempProfile& profile, const std::string& title) {
  const Json args = {{"url", "https://v/1"},
                     {"options",
                      {{"is_audio_only", false},
                       {"quality", "best"},
                       {"output_path", (profile.root() / "videos").string()},
                       {"output_format", "original"}}},
                     {"metadata", {{"id", "v"}, {"title", title}, {"thumbnail", ""}}}};
  return "__VIDLARK__.invoke('start_download', " + write_compact_json(args) + ")";
}

// A helper program beside the session (a notification server, a clipboard owner) that
// runs until it has served once; joined when the test ends.
class Beside {
 public:
  Beside(ProbeSession& session, std::vector<std::string> command)
      : thread_([&session, command] { session.run_beside(command, std::chrono::seconds(90)); }) {}
  ~Beside() { thread_.join(); }

 private:
  std::thread thread_;
};

TEST(Facilities, AnEndedDownloadIsNotifiedAndTheNotificationShowsTheMainWindow) {
  TempProfile profile;
  install_fake_ytdlp(profile, {"exit", "0"});
  const auto record = profile.root() / "notified";
  const auto ready = profile.root() / "server-ready";
  ProbeSession s;
  wait_both_pages(s);
  Beside server(s, {FAKE_NOTIFICATIONS, record.string(), ready.string()});
  ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(ready); }));
  s.run_script("main",
               "window.screens = []; __VIDLARK__.listen('show-screen', "
               "(e) => window.screens.push(e.payload.screen));");
  s.run_script("main", start_download_script(profile, "通知里的标题") + ";");
  ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(record); }));
  EXPECT_EQ(read_text(record), "下载完成\n通知里的标题\n");
  // The server clicks it: the main window, hidden until now, comes up on 下载.
  EXPECT_TRUE(s.wait_x([&] {
    for (const auto& window : visible_windows(s)) {
      if (s.x({"xdotool", "getwindowname", window}) == std::string(kMainWindowTitle) + "\n")
        return true;
    }
    return false;
  }));
  EXPECT_TRUE(s.wait_x([&] {
    return s.call("main", "screens", "Promise.resolve(window.screens)") ==
           Json({{"name", "screens"}, {"ok", {"home"}}});
  }));
}

TEST(Facilities, TheClipboardIsReadForThePage) {
  const std::string address = "https://clip.test/watch?v=1&t=2";
  TempProfile profile;
  const auto ready = profile.root() / "clipboard-ready";
  ProbeSession s;
  wait_both_pages(s);
  Beside owner(s, {SET_CLIPBOARD, address, ready.string()});
  ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(ready); }));
  EXPECT_EQ(s.call("main", "clipboard", "__VIDLARK__.invoke('shell:read_clipboard')"),
            Json({{"name", "clipboard"}, {"ok", address}}));
}

// A link dragged from another program onto the main window, through the display's own
// drag-and-drop protocol (the source program moves the pointer with XTest), fills the
// address field of the application's page.
TEST(Facilities, ALinkDroppedOnTheMainWindowFillsTheAddressField) {
  const std::string address = "https://clip.test/watch?v=7";
  TempProfile profile;
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"})
    write_executable(profile.bin_dir() / tool, "#!/bin/sh\necho 2025.01.01\n");
  ProbeSession s({}, PROBE_APP);
  ASSERT_TRUE(s.wait_report([](const Json& r) { return is_mounted(r, "/"); }));
  std::vector<std::string> shown;
  ASSERT_TRUE(s.wait_x([&] {
    shown = visible_windows(s);
    return shown.size() == 1 &&
           s.x({"xdotool", "getwindowname", shown[0]}) == std::string(kMainWindowTitle) + "\n";
  }));
  ASSERT_TRUE(s.wait_x([&] { return managed(s, shown[0]); }));
  s.run_script("main", R"js(
    const field = () => document.querySelector('input[aria-label="链接"]');
    const look = setInterval(() => {
      if (!field()?.value) return;
      clearInterval(look);
      __probe.report({ field: field().value });
    }, 20);)js");
  const Geometry main = geometry(s, shown[0]);
  const auto dropped = s.run_beside({DRAG_SOURCE, address, std::to_string(main.x + main.width / 2),
                                     std::to_string(main.y + main.height / 2)},
                                    std::chrono::seconds(60));
  EXPECT_EQ(dropped, 0);
  const auto field = s.wait_report(
      [](const Json& r) { return r.is_object() && r.contains("field"); }, std::chrono::seconds(10));
  ASSERT_TRUE(field);
  EXPECT_EQ((*field)["field"], address);
}

// Closing the main window while a download runs asks first: Escape keeps the window;
// Enter keeps the download for the next start and ends the application and the download's
// process.
TEST(Windows, ClosingWhileADownloadRunsAsksOnceWhetherToKeepIt) {
  TempProfile profile;
  const auto notes = profile.root() / "notes";
  install_fake_ytdlp(
      profile, {"note", notes.string(), "start", "wait-for", (profile.root() / "never").string()});
  ProbeSession s;
  wait_both_pages(s);
  const std::string main_window = hand_over(s);
  ASSERT_NE(main_window, "");
  s.run_script("main", start_download_script(profile, "未完成") + ";");
  ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(notes); }));
  const long ytdlp = std::stol(split_lines(read_text(notes))[0].substr(6));

  auto question = [&] { return wait_for_close_question(s); };
  close_like_the_user(s, main_window);
  const std::string first = question();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(s.x({"xdotool", "search", "--onlyvisible", "--name", "^关闭 Vidlark$"}),
            first + "\n");  // a single question
  s.x({"xdotool", "windowactivate", "--sync", first, "key", "Escape"});
  ASSERT_TRUE(s.wait_x([&] { return visible_windows(s) == std::vector{main_window}; }));

  close_like_the_user(s, main_window);
  const std::string second = question();
  ASSERT_FALSE(second.empty());
  s.x({"xdotool", "windowactivate", "--sync", second, "key", "Return"});
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 0);
  EXPECT_TRUE(process_ends_soon(ytdlp));
  const auto jobs = parse_json(read_text(profile.data_dir() / "jobs.json"));
  ASSERT_TRUE(jobs && jobs->size() == 1u);
  EXPECT_EQ((*jobs)[0]["state"], "running");  // shown as interrupted at the next start
  EXPECT_FALSE(std::filesystem::exists(profile.data_dir() / "history.json"));
}

// A remembered answer is acted on without asking: keeping the downloads ends the application
// at once; hiding to the tray, with no panel to show the icon, asks all the same.
TEST(Windows, ClosingWhileADownloadRunsActsOnTheRememberedAnswer) {
  for (const std::string remembered : {"keep", "tray"}) {
    TempProfile profile;
    write_text(
        profile.data_dir() / "settings.json",
        R"({"download_path": "", "theme": "light", "last_updated": null, "close_action": ")" +
            remembered + "\"}");
    const auto notes = profile.root() / "notes";
    install_fake_ytdlp(profile, {"note", notes.string(), "start", "wait-for",
                                 (profile.root() / "never").string()});
    ProbeSession s;
    wait_both_pages(s);
    const std::string main_window = hand_over(s);
    ASSERT_NE(main_window, "") << remembered;
    s.run_script("main", start_download_script(profile, "未完成") + ";");
    ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(notes); })) << remembered;
    close_like_the_user(s, main_window);
    if (remembered == "keep") {
      EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 0);
      const auto jobs = parse_json(read_text(profile.data_dir() / "jobs.json"));
      ASSERT_TRUE(jobs && jobs->size() == 1u);
      EXPECT_EQ((*jobs)[0]["state"], "running");
      continue;
    }
    EXPECT_TRUE(s.wait_x([&] {
      for (const auto& window : visible_windows(s))
        if (s.x({"xdotool", "getwindowname", window}) == "关闭 Vidlark\n") return true;
      return false;
    })) << "no question without an icon";
  }
}

// The icon's menu, as the panel reads it over the session bus (dbusmenu), follows a language
// saved on Settings at once.
TEST(Windows, TheTrayMenuTakesASavedLanguageAtOnce) {
  TempProfile profile;
  const auto host_ready = profile.root() / "tray-host";
  const auto item = profile.root() / "tray-item";
  ProbeSession s(
      {}, "/bin/sh",
      {"-c",
       "\"$0\" \"$1\" \"$2\" & while [ ! -e \"$1\" ]; do sleep 0.05; done; shift 2; exec \"$@\"",
       FAKE_TRAY_HOST, host_ready.string(), item.string(), PROBE_HOST});
  wait_both_pages(s);
  ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(item); }));
  const auto registered = split_lines(read_text(item));
  ASSERT_EQ(registered.size(), 2u);
  auto bus_call = [&](const std::string& path, const std::string& method,
                      std::vector<std::string> args) {
    std::vector<std::string> command{"env",         "DBUS_SESSION_BUS_ADDRESS=" + s.bus(),
                                     "gdbus",       "call",
                                     "--session",   "--dest",
                                     registered[0], "--object-path",
                                     path,          "--method",
                                     method};
    command.insert(command.end(), args.begin(), args.end());
    return s.x(command);
  };
  // "(<objectpath '/…/Menu'>,)"
  const std::string menu_property = bus_call(registered[1], "org.freedesktop.DBus.Properties.Get",
                                             {"org.kde.StatusNotifierItem", "Menu"});
  const auto quote = menu_property.find('\'');
  ASSERT_NE(quote, std::string::npos) << menu_property;
  const std::string menu =
      menu_property.substr(quote + 1, menu_property.find('\'', quote + 1) - quote - 1);
  auto layout = [&] {
    return bus_call(menu, "com.canonical.dbusmenu.GetLayout", {"0", "@i -1", "[]"});
  };
  EXPECT_NE(layout().find("显示窗口"), std::string::npos) << layout();

  ASSERT_TRUE(s.call("main", "saved",
                     "__VIDLARK__.invoke('save_settings', {settings: {download_path: '', theme: "
                     "'light', last_updated: null, language: 'en'}})"));
  EXPECT_TRUE(s.wait_x([&] {
    const std::string now = layout();
    return now.find("Show window") != std::string::npos &&
           now.find("显示窗口") == std::string::npos;
  })) << layout();
}

// The real executable with the real pages: the splash appears, the pages ask for the
// hand-over, and the main window takes its place.
TEST(Application, StartsWithTheSplashAndHandsOverToTheMainWindow) {
  TempProfile profile;
  // Tools already present, so the start-up check has nothing to fetch.
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"})
    write_executable(profile.bin_dir() / tool, "#!/bin/sh\necho 2025.01.01\n");
  ProbeSession s({VIDLARK_APP}, {});
  auto titles = [&] {
    return split_lines(
        s.x({"xdotool", "search", "--onlyvisible", "--name", "^Vidlark", "getwindowname", "%@"}));
  };
  EXPECT_TRUE(s.wait_x([&] { return titles() == std::vector<std::string>{"Vidlark Loading"}; }));
  EXPECT_TRUE(s.wait_x([&] { return titles() == std::vector<std::string>{kMainWindowTitle}; }));
}

// A second start while the application runs brings its window back to the front and ends
// at once; the running copy keeps its one set of windows.
TEST(Application, ASecondStartRaisesTheRunningWindowAndEnds) {
  TempProfile profile;
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"})
    write_executable(profile.bin_dir() / tool, "#!/bin/sh\necho 2025.01.01\n");
  ProbeSession s({VIDLARK_APP}, {});
  auto visible = [&] { return visible_vidlark_windows(s); };
  const auto minimised = minimise_the_main_window(s);
  ASSERT_TRUE(minimised);
  const std::string main_window = *minimised;

  EXPECT_EQ(s.run_beside({VIDLARK_APP}, std::chrono::seconds(30)), 0);
  EXPECT_TRUE(s.wait_x([&] {
    return visible() == std::vector<std::string>{main_window} &&
           s.x({"xdotool", "getactivewindow"}) == main_window + "\n";
  })) << s.x({"xdotool", "search", "--name", "^Vidlark"});
}

// Addresses on the command line reach the page that runs: the first start's own, and a
// later start's, handed over to it; the page analyses them (here the stand-in yt-dlp
// records what it was asked), and the later start ends at once.
TEST(Application, AddressesOnTheCommandLineReachTheRunningPage) {
  TempProfile profile;
  const std::filesystem::path asked = profile.root() / "asked.txt";
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"})
    write_executable(profile.bin_dir() / tool,
                     "#!/bin/sh\necho \"$@\" >>'" + asked.string() + "'\necho 2025.01.01\n");
  auto was_asked = [&](const std::string& address) {
    std::ifstream in(asked);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find(address) != std::string::npos;
  };
  ProbeSession s(std::vector<std::string>{VIDLARK_APP, "http://127.0.0.1:9/first"}, {});
  auto visible = [&] { return visible_vidlark_windows(s); };
  EXPECT_TRUE(s.wait_x([&] { return was_asked("http://127.0.0.1:9/first"); }));
  const auto minimised = minimise_the_main_window(s);
  ASSERT_TRUE(minimised);
  const std::string main_window = *minimised;

  const std::filesystem::path list = profile.root() / "list.txt";
  std::ofstream(list) << "# mine\nhttp://127.0.0.1:9/third\n";
  EXPECT_EQ(s.run_beside({VIDLARK_APP, "http://127.0.0.1:9/second", "--import", list.string()},
                         std::chrono::seconds(30)),
            0);
  EXPECT_TRUE(s.wait_x([&] {
    return visible() == std::vector<std::string>{main_window} &&
           s.x({"xdotool", "getactivewindow"}) == main_window + "\n";
  }));
  // Several addresses go to the batch field, which analyses them one after the other.
  EXPECT_TRUE(s.wait_x([&] {
    return was_asked("http://127.0.0.1:9/second") && was_asked("http://127.0.0.1:9/third");
  }));
}

// The notification-area icon's items are the application's actions: 显示窗口 brings the
// minimised window back and 退出 with nothing running ends the application. They are
// activated here over the session bus, as the menu activates them.
TEST(Application, TheTrayMenuShowsTheWindowAndQuits) {
  TempProfile profile;
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"})
    write_executable(profile.bin_dir() / tool, "#!/bin/sh\necho 2025.01.01\n");
  ProbeSession s(std::vector<std::string>{VIDLARK_APP}, {});
  auto visible = [&] { return visible_vidlark_windows(s); };
  const auto minimised = minimise_the_main_window(s);
  ASSERT_TRUE(minimised);
  const std::string main_window = *minimised;

  auto activate = [&](const std::string& action) {
    return s.run_beside(
        {"gdbus", "call", "--session", "--dest", kAppIdentifier, "--object-path",
         "/app/vidlark/desktop", "--method", "org.gtk.Actions.Activate", action, "[]", "{}"},
        std::chrono::seconds(30));
  };
  EXPECT_EQ(activate("tray-show-window"), 0);
  EXPECT_TRUE(s.wait_x([&] { return visible() == std::vector<std::string>{main_window}; }));
  EXPECT_EQ(activate("tray-quit"), 0);
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 0);
}

// Beside a panel that shows the notification-area icon, closing while a download runs offers
// to hide the window to it, and Enter does that: the window goes, the download goes on.
TEST(Windows, ClosingWhileADownloadRunsCanHideTheWindowToTheTray) {
  TempProfile profile;
  const auto notes = profile.root() / "notes";
  install_fake_ytdlp(
      profile, {"note", notes.string(), "start", "wait-for", (profile.root() / "never").string()});
  ProbeSession s;
  const auto host_ready = profile.root() / "tray-host";
  Beside host(s, {FAKE_TRAY_HOST, host_ready.string()});
  ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(host_ready); }));
  wait_both_pages(s);
  const std::string main_window = hand_over(s);
  ASSERT_NE(main_window, "");
  s.run_script("main", start_download_script(profile, "未完成") + ";");
  ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(notes); }));
  const long ytdlp = std::stol(split_lines(read_text(notes))[0].substr(6));

  close_like_the_user(s, main_window);
  const std::string question = wait_for_close_question(s);
  ASSERT_FALSE(question.empty());
  s.x({"xdotool", "windowactivate", "--sync", question, "key", "Return"});
  ASSERT_TRUE(s.wait_x([&] { return visible_windows(s).empty(); }));
  // Keeping the download for the next start would end the application at once.
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(3)), std::nullopt) << "the application ended";
  EXPECT_TRUE(process_still_exists(ytdlp)) << "the download was ended";
  // Its icon leaves the panel with the application.
  s.run_script("main", "__VIDLARK__.invoke('quit_app');");
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 0);
}

// A subscription checked every day, added from the page.
std::string follow_a_feed_script() {
  const Json form = {{"url", "https://127.0.0.1:9/feed.xml"},
                     {"name", "频道"},
                     {"options",
                      {{"is_audio_only", false},
                       {"quality", "best"},
                       {"output_path", ""},
                       {"output_format", "original"}}},
                     {"interval", "daily"},
                     {"filters",
                      {{"title_contains", ""},
                       {"title_excludes", ""},
                       {"min_seconds", nullptr},
                       {"max_seconds", nullptr},
                       {"published_after", ""},
                       {"skip_live", true}}}};
  return "__VIDLARK__.invoke('add_subscription', " + Json{{"subscription", form}}.dump() + ")";
}

// With no download running but a subscription on, closing beside the icon asks whether to
// hide so the checks go on, and Enter hides; without an icon nothing could bring the window
// back, so it closes as ever.
TEST(Windows, ClosingWithOnlyASubscriptionOnOffersToHideBesideTheTrayIcon) {
  for (const bool tray : {true, false}) {
    TempProfile profile;
    ProbeSession s;
    const auto host_ready = profile.root() / "tray-host";
    std::optional<Beside> host;
    if (tray) {
      host.emplace(s, std::vector<std::string>{FAKE_TRAY_HOST, host_ready.string()});
      ASSERT_TRUE(s.wait_x([&] { return std::filesystem::exists(host_ready); }));
    }
    wait_both_pages(s);
    const std::string main_window = hand_over(s);
    ASSERT_NE(main_window, "") << tray;
    const auto followed = s.call("main", "followed", follow_a_feed_script());
    ASSERT_TRUE(followed && followed->contains("ok")) << (followed ? followed->dump() : "");
    close_like_the_user(s, main_window);
    if (!tray) {
      EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 0);
      continue;
    }
    const std::string question = wait_for_close_question(s);
    ASSERT_FALSE(question.empty());
    s.x({"xdotool", "windowactivate", "--sync", question, "key", "Return"});
    ASSERT_TRUE(s.wait_x([&] { return visible_windows(s).empty(); }));
    EXPECT_EQ(s.wait_exit(std::chrono::seconds(3)), std::nullopt) << "the application ended";
    s.run_script("main", "__VIDLARK__.invoke('quit_app');");
    EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 0);
  }
}

// The start at login (--hidden) beside a panel that shows the icon: nothing is shown, and the
// hand-over leaves the main window hidden behind the icon. The panel is up before the
// application starts, as at a login.
TEST(Windows, AStartAtLoginHandsOverUnseenBesideTheTrayIcon) {
  TempProfile profile;
  const auto host_ready = profile.root() / "tray-host";
  ProbeSession s(
      {}, "/bin/sh",
      {"-c", kAfterTheTrayHost, FAKE_TRAY_HOST, host_ready.string(), PROBE_HOST, "--hidden"});
  wait_both_pages(s);
  EXPECT_EQ(visible_windows(s), std::vector<std::string>{});
  ASSERT_TRUE(s.call("main", "handed", "__VIDLARK__.invoke('close_splash')"));
  auto states = s.call("main", "after", "__VIDLARK__.invoke('probe_windows')");
  ASSERT_TRUE(states);
  ASSERT_EQ((*states)["ok"].size(), 1u);
  EXPECT_EQ((*states)["ok"][0]["label"], "main");
  EXPECT_EQ((*states)["ok"][0]["visible"], false);
}

// The same start of the application itself: a second start at login shows nothing, and
// 显示窗口 brings the main window up.
TEST(Application, AStartAtLoginStaysBehindTheTrayIconUntilAskedFor) {
  TempProfile profile;
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"})
    write_executable(profile.bin_dir() / tool, "#!/bin/sh\necho 2025.01.01\n");
  const auto host_ready = profile.root() / "tray-host";
  ProbeSession s(std::vector<std::string>{"/bin/sh", "-c", kAfterTheTrayHost, FAKE_TRAY_HOST,
                                          host_ready.string(), VIDLARK_APP, "--hidden"},
                 {});
  // The second start must find the first one registered on the bus.
  ASSERT_TRUE(s.wait_x([&] {
    return s.run_beside({"gdbus", "wait", "--session", "--timeout", "1", kAppIdentifier},
                        std::chrono::seconds(10)) == 0;
  }));
  EXPECT_EQ(s.run_beside({VIDLARK_APP, "--hidden"}, std::chrono::seconds(30)), 0);
  EXPECT_EQ(visible_vidlark_windows(s), std::vector<std::string>{});

  auto activate = [&](const std::string& action) {
    return s.run_beside(
        {"gdbus", "call", "--session", "--dest", kAppIdentifier, "--object-path",
         "/app/vidlark/desktop", "--method", "org.gtk.Actions.Activate", action, "[]", "{}"},
        std::chrono::seconds(30));
  };
  EXPECT_EQ(activate("tray-show-window"), 0);
  // Before the hand-over the splash comes up, and the hand-over then shows the main window.
  EXPECT_TRUE(s.wait_x([&] {
    const auto shown = visible_vidlark_windows(s);
    return shown.size() == 1 &&
           s.x({"xdotool", "getwindowname", shown[0]}) == std::string(kMainWindowTitle) + "\n";
  }));
  EXPECT_EQ(activate("tray-quit"), 0);
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 0);
}

// Without a panel for the icon nothing could bring a hidden window back: it shows.
TEST(Application, AStartAtLoginWithoutATrayShowsTheWindow) {
  TempProfile profile;
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"})
    write_executable(profile.bin_dir() / tool, "#!/bin/sh\necho 2025.01.01\n");
  ProbeSession s(std::vector<std::string>{VIDLARK_APP, "--hidden"}, {});
  EXPECT_TRUE(s.wait_x([&] {
    const auto shown = visible_vidlark_windows(s);
    return shown.size() == 1 &&
           s.x({"xdotool", "getwindowname", shown[0]}) == std::string(kMainWindowTitle) + "\n";
  }));
}

}  // namespace
}  // namespace vidlark::testing

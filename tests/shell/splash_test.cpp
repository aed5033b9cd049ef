// The first start as the user sees it: the application's own pages in the real window
// shell, its release locations on a local server.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <memory>

#include "config/identity.hpp"
#include "platform/profile.hpp"
#include "probe_session.hpp"
#include "release_fixture.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::testing {
namespace {

namespace fs = std::filesystem;

// Reports the splash page's visible state each time it changes.
constexpr const char* kWatchSplash = R"js((() => {
  const text = (id) => document.querySelector(`[data-testid=${id}]`)?.textContent.trim() ?? '';
  let last = '';
  setInterval(() => {
    const state = {
      status: text('splash-status'),
      download: text('splash-download-text'),
      cause: text('splash-cause'),
      buttons: document.querySelectorAll('[data-testid=splash-retry], [data-testid=splash-quit]').length,
    };
    const json = JSON.stringify(state);
    if (json !== last) {
      last = json;
      __probe.report(state);
    }
  }, 20);
})();)js";

// A port on which nothing listens: connections to it are refused at once.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

fs::path write_config(const TempProfile& profile, const Config& config) {
  const fs::path file = profile.root() / "probe-config.json";
  Json overrides{{"ytdlp_release_origin", config.ytdlp_release_origin},
                 {"quickjs_release_origin", config.quickjs_release_origin},
                 {"github_api_origin", config.github_api_origin},
                 {"ffmpeg_builds_owner", config.ffmpeg_builds_owner}};
  if (config.ca_file) overrides["ca_file"] = *config.ca_file;
  write_text(file, overrides.dump());
  return file;
}

// The watcher goes in once the page is there; a script sent earlier would be lost with
// the document it ran in.
void watch_splash(ProbeSession& s) {
  ASSERT_TRUE(s.wait_report([](const Json& r) {
    return r.is_object() && r.value("mounted", "") == "/splashscreen.html";
  }));
  s.run_script("splashscreen", kWatchSplash);
}

std::optional<Json> splash_state(ProbeSession& s, const std::function<bool(const Json&)>& when) {
  return s.wait_report(
      [&](const Json& r) { return r.is_object() && r.contains("buttons") && when(r); });
}

size_t visible_windows(ProbeSession& s) {
  const std::string out =
      s.x({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(s.pid())});
  return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
}

// Every release host at one address, on a port that refuses.
std::string refusing_origin() {
  return "https://127.0.0.1:" + std::to_string(closed_port());
}

// The application's pages with every release host at `origin`, the splash watched; `host`
// and `args` start it otherwise (the probe host's own command line by default).
std::unique_ptr<ProbeSession> start_against(const TempProfile& profile, const std::string& origin,
                                            std::string host = PROBE_APP,
                                            std::vector<std::string> args = {}) {
  Config config;
  config.ytdlp_release_origin = config.quickjs_release_origin = config.github_api_origin = origin;
  auto s = std::make_unique<ProbeSession>(
      std::map<std::string, std::string>{
          {"VIDLARK_PROBE_CONFIG", write_config(profile, config).string()}},
      std::move(host), std::move(args));
  watch_splash(*s);
  return s;
}

// Starts the tray host first, as at a login, then the program that follows it.
constexpr const char* kAfterTheTrayHost =
    "\"$0\" \"$1\" & while [ ! -e \"$1\" ]; do sleep 0.05; done; shift; exec \"$@\"";

TEST(FirstStartWindow, AnUnreachableServerShowsItsCauseAndQuitEndsTheApplication) {
  TempProfile profile;
  const std::string origin = refusing_origin();
  auto session = start_against(profile, origin);
  ProbeSession& s = *session;

  const auto failed = splash_state(s, [](const Json& r) { return r["buttons"] == 2; });
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)["status"], "启动错误：无法连接下载服务器，请检查网络连接");
  const std::string cause = (*failed)["cause"];
  EXPECT_TRUE(cause.starts_with("Failed to download binaries: request for " + origin)) << cause;
  EXPECT_NE(cause.find("Failed to connect to 127.0.0.1"), std::string::npos) << cause;
  EXPECT_EQ(visible_windows(s), 1u);  // the main window stays hidden

  s.run_script("splashscreen", "document.querySelector('[data-testid=splash-quit]').click();");
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(20)), 0);
}

// A start at login keeps its windows hidden, behind the tray icon or (without one) until the
// hand-over; a start-up that fails there shows the splash with its cause all the same.
TEST(FirstStartWindow, AFailureDuringAStartAtLoginShowsTheSplash) {
  for (const bool tray : {true, false}) {
    TempProfile profile;
    const std::string ready = (profile.root() / "tray-host").string();
    auto session =
        tray
            ? start_against(profile, refusing_origin(), "/bin/sh",
                            {"-c", kAfterTheTrayHost, FAKE_TRAY_HOST, ready, PROBE_APP, "--hidden"})
            : start_against(profile, refusing_origin(), PROBE_APP, {"--hidden"});
    ProbeSession& s = *session;
    ASSERT_TRUE(splash_state(s, [](const Json& r) { return r["buttons"] == 2; })) << tray;
    std::string shown;
    EXPECT_TRUE(s.wait_x([&] {
      shown = s.x({"xdotool", "search", "--onlyvisible", "--name", "^Vidlark Loading"});
      return !shown.empty();
    })) << "the failure stayed hidden, tray "
        << tray;
    EXPECT_EQ(visible_windows(s), 1u) << tray;  // the main window stays hidden
    s.run_script("splashscreen", "document.querySelector('[data-testid=splash-quit]').click();");
    EXPECT_EQ(s.wait_exit(std::chrono::seconds(20)), 0) << tray;
  }
}

// Any character of the CJK blocks, in UTF-8: the splash's Chinese texts all hold some.
bool has_cjk(const std::string& text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xE3 && lead <= 0xE9) return true;
  }
  return false;
}

// The stored language reaches the splash through its address: even the first frame, drawn
// from the static markup, is in it, and so are the states drawn from the templates later.
TEST(FirstStartWindow, TheSplashSpeaksTheStoredLanguageFromItsFirstFrame) {
  TempProfile profile;
  fs::create_directories(profile.data_dir());
  write_text(profile.data_dir() / "settings.json", R"({"language": "en"})");
  auto session = start_against(profile, refusing_origin());
  ProbeSession& s = *session;
  const auto painted = s.wait_report([](const Json& r) {
    return r.is_object() && r.value("painted", "") == "/splashscreen.html";
  });
  ASSERT_TRUE(painted);
  EXPECT_EQ((*painted)["lang"], "en");
  const std::string first = (*painted)["text"];
  EXPECT_NE(first.find("Vidlark - video downloader"), std::string::npos) << first;
  EXPECT_FALSE(has_cjk(first)) << first;

  const auto failed = splash_state(s, [](const Json& r) { return r["buttons"] == 2; });
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)["status"],
            "Start-up error: The download server cannot be reached: check the network "
            "connection");
}

// Where the failed splash's cause and copy button are, in the page, and over how many lines
// the cause wraps; then, each once it happens, what the mouse selected, that the copy
// button took the text, and what a paste into a new text field received.
constexpr const char* kFailureParts = R"js((() => {
  const cause = document.querySelector('[data-testid=splash-cause]');
  const copy = document.querySelector('[data-testid=splash-copy]');
  const box = cause.getBoundingClientRect(), button = copy.getBoundingClientRect();
  __probe.report({ parts: {
    cause: [box.x, box.y, box.width, box.height],
    copy: [button.x + button.width / 2, button.y + button.height / 2],
    lines: Math.round(box.height / parseFloat(getComputedStyle(cause).lineHeight)),
    text: cause.textContent,
  } });
  const selected = setInterval(() => {
    const text = getSelection().toString();
    if (text) { clearInterval(selected); __probe.report({ selected: text }); }
  }, 20);
  new MutationObserver(() => {
    if (copy.getAttribute('aria-label') !== '已复制') return;
    const field = document.createElement('textarea');
    field.addEventListener('input', () => __probe.report({ pasted: field.value }));
    document.body.append(field);
    field.focus();
    __probe.report({ copied: true });
  }).observe(copy, { attributes: true });
})();)js";

// At 400 × 300 a failed start's cause wraps over several lines; the mouse selects in it
// without moving the window, and the copy button puts all of it on the clipboard.
TEST(FirstStartWindow, TheCauseWrapsSelectsWithoutMovingTheWindowAndIsCopiedWhole) {
  TempProfile profile;
  auto session = start_against(profile, refusing_origin());
  ProbeSession& s = *session;
  ASSERT_TRUE(splash_state(s, [](const Json& r) { return r["buttons"] == 2; }));
  s.run_script("splashscreen", kFailureParts);
  const auto parts =
      s.wait_report([](const Json& r) { return r.is_object() && r.contains("parts"); });
  ASSERT_TRUE(parts);
  const Json& part = (*parts)["parts"];
  EXPECT_GE(part["lines"].get<int>(), 3);

  const std::string window =
      s.x({"xdotool", "search", "--onlyvisible", "--name", "^Vidlark Loading"});
  const std::string id = window.substr(0, window.find('\n'));
  const std::string where = s.x({"xdotool", "getwindowgeometry", "--shell", id});
  auto value = [&](const char* key) {
    const auto at = where.find(std::string(key) + "=");
    return at == std::string::npos ? -1 : std::stoi(where.substr(at + std::strlen(key) + 1));
  };
  const int x = value("X"), y = value("Y");
  auto on_screen = [](int origin_at, double offset) {
    return std::to_string(origin_at + static_cast<int>(offset));
  };
  const Json& cause = part["cause"];
  s.x({"xdotool", "mousemove", on_screen(x, cause[0].get<double>() + 3),
       on_screen(y, cause[1].get<double>() + 5), "mousedown", "1", "mousemove",
       on_screen(x, cause[0].get<double>() + cause[2].get<double>() - 16),
       on_screen(y, cause[1].get<double>() + 25), "mouseup", "1"});
  const auto selected =
      s.wait_report([](const Json& r) { return r.is_object() && r.contains("selected"); });
  ASSERT_TRUE(selected);
  const std::string text = part["text"];
  EXPECT_GT((*selected)["selected"].get<std::string>().size(), 20u);
  EXPECT_TRUE(text.starts_with((*selected)["selected"].get<std::string>()));
  EXPECT_EQ(s.x({"xdotool", "getwindowgeometry", "--shell", id}), where);

  s.x({"xdotool", "mousemove", on_screen(x, part["copy"][0].get<double>()),
       on_screen(y, part["copy"][1].get<double>()), "click", "1"});
  ASSERT_TRUE(s.wait_report([](const Json& r) { return r.is_object() && r.contains("copied"); }));
  s.x({"xdotool", "windowactivate", "--sync", id, "key", "ctrl+v"});
  const auto pasted =
      s.wait_report([](const Json& r) { return r.is_object() && r.contains("pasted"); });
  ASSERT_TRUE(pasted);
  EXPECT_EQ((*pasted)["pasted"], text);
}

TEST(FirstStartWindow, TheDownloadShowsUnderTheStatusAndTheWindowHandsOver) {
  TempProfile profile;
  ReleaseServer server;
  server.publish(platform::linux_profile(), kFakeYtdlp, kFakeQjs, kFakeFfmpeg);
  // The FFmpeg archive waits until the page has shown that its download began.
  std::promise<void> seen;
  auto seen_future = seen.get_future().share();
  auto archive = with_body(build_tar_xz({{"x/bin/ffmpeg", kFakeFfmpeg}}));
  archive.before = [seen_future] { seen_future.wait_for(std::chrono::seconds(30)); };
  server.reply(ReleaseServer::ffmpeg_archive_path(platform::linux_profile()), archive);
  ProbeSession s({{"VIDLARK_PROBE_CONFIG", write_config(profile, server.config()).string()}},
                 PROBE_APP);
  watch_splash(s);

  const auto downloading =
      splash_state(s, [](const Json& r) { return r["download"] == "正在下载 FFmpeg…"; });
  seen.set_value();
  ASSERT_TRUE(downloading);
  EXPECT_EQ((*downloading)["status"], "正在检查运行环境...");
  EXPECT_TRUE(splash_state(s, [](const Json& r) { return r["status"] == "准备就绪"; }));
  EXPECT_TRUE(s.wait_x([&] {
    return s.x({"xdotool", "search", "--onlyvisible", "--name", "^Vidlark", "getwindowname",
                "%@"}) == std::string(kMainWindowTitle) + "\n";
  }));
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"})
    EXPECT_TRUE(fs::exists(profile.bin_dir() / tool)) << tool;
}

}  // namespace
}  // namespace vidlark::testing

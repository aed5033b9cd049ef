// The first start as the user sees it: the application's own pages in the real window
// shell, its release locations on a local server.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>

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

TEST(FirstStartWindow, AnUnreachableServerShowsItsCauseAndQuitEndsTheApplication) {
  TempProfile profile;
  Config config;
  const std::string origin = "https://127.0.0.1:" + std::to_string(closed_port());
  config.ytdlp_release_origin = config.quickjs_release_origin = config.github_api_origin = origin;
  ProbeSession s({{"VIDLARK_PROBE_CONFIG", write_config(profile, config).string()}}, PROBE_APP);
  watch_splash(s);

  const auto failed = splash_state(s, [](const Json& r) { return r["buttons"] == 2; });
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)["status"], "启动错误: 无法连接下载服务器，请检查网络连接");
  const std::string cause = (*failed)["cause"];
  EXPECT_TRUE(cause.starts_with("Failed to download binaries: request for " + origin)) << cause;
  EXPECT_NE(cause.find("Failed to connect to 127.0.0.1"), std::string::npos) << cause;
  EXPECT_EQ(visible_windows(s), 1u);  // the main window stays hidden

  s.run_script("splashscreen", "document.querySelector('[data-testid=splash-quit]').click();");
  EXPECT_EQ(s.wait_exit(std::chrono::seconds(20)), 0);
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

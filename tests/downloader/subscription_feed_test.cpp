// A followed RSS feed on 127.0.0.1 that grows between checks, listed and downloaded by
// Debian's real yt-dlp, and a check killed while it writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "downloader/events.hpp"
#include "downloader/subscriptions.hpp"
#include "fake_ytdlp.hpp"
#include "real_tools.hpp"
#include "storage/download_archive.hpp"
#include "storage/store.hpp"
#include "support/https_server.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::downloader {
namespace {

namespace fs = std::filesystem;

class FollowedFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testing::kSystemYtdlp) && fs::exists(testing::kSystemFfmpeg))
        << "scripts/setup installs Debian's yt-dlp and ffmpeg";
    testing::install_system_tools(profile);
    for (int i = 1; i <= 3; ++i) {
      auto made = testing::make_clip(media / ("clip" + std::to_string(i) + ".mp4"));
      ASSERT_TRUE(made) << made.error().message();
    }
    ASSERT_TRUE(server.routes().set_mount_point("/media", media.string()));
    // The newest item first, as feeds list them: clip<count> … clip1.
    server.routes().Get("/feed.xml", [this](const httplib::Request&, httplib::Response& response) {
      std::string items;
      for (int i = count; i >= 1; --i) {
        const std::string clip = server.origin() + "/media/clip" + std::to_string(i) + ".mp4";
        items += "<item><title>片段 " + std::to_string(i) + "</title><link>" + clip +
                 "</link><enclosure url=\"" + clip +
                 "\" type=\"video/mp4\" length=\"1\"/><guid>clip" + std::to_string(i) +
                 "</guid></item>\n";
      }
      response.set_content(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss "
          "version=\"2.0\"><channel><title>片段频道"
          "</title><link>" +
              server.origin() + "/</link><description>clips</description>\n" + items +
              "</channel></rss>",
          "application/rss+xml; charset=utf-8");
    });
    server.start();
    fs::create_directories(out);
  }

  Json form(bool from_now_on) const {
    return {{"url", server.origin() + "/feed.xml"},
            {"name", ""},
            {"options",
             {{"is_audio_only", false},
              {"quality", "best"},
              {"output_path", out.string()},
              {"output_format", "original"}}},
            {"interval", "manual"},
            {"filters",
             {{"title_contains", ""},
              {"title_excludes", ""},
              {"min_seconds", nullptr},
              {"max_seconds", nullptr},
              {"published_after", ""},
              {"skip_live", true}}},
            {"from_now_on", from_now_on}};
  }

  Json check(testing::CommandHarness& harness, const std::string& id) {
    auto checked = harness.invoke("check_subscription", {{"id", id}});
    EXPECT_TRUE(checked) << checked.error();
    return checked ? *checked : Json::object();
  }

  std::vector<std::string> downloaded() const {
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(out))
      names.push_back(file.path().filename().string());
    std::ranges::sort(names);
    return names;
  }

  void wait_finished(testing::CommandHarness& harness) {
    ASSERT_TRUE(harness.events.wait_for([](const testing::RecordedEvent& e) {
      return e.name == kDownloadProgressEvent && e.payload["status"] == "finished";
    })) << "the download never finished";
    harness.tasks.drain();
  }

  testing::TempProfile profile;
  testing::TestServer server{testing::TestServer::Scheme::Http};
  fs::path media = profile.root() / "media";
  fs::path out = profile.root() / "videos";
  std::atomic<int> count = 2;
};

TEST_F(FollowedFeed, NewEntriesAreDownloadedOnceAndNotAgainAfterARestart) {
  std::string id;
  {
    testing::CommandHarness harness;
    auto added = harness.invoke("add_subscription", {{"subscription", form(true)}});
    ASSERT_TRUE(added) << added.error();
    id = (*added)["id"];
    const Json first = check(harness, id);
    EXPECT_EQ(first["last_found"], 0) << "from now on: what is there is only marked seen";
    EXPECT_EQ(first["seen_count"], 2);
    EXPECT_EQ(first["name"], "片段频道");
    EXPECT_EQ(first["last_error"], "");

    count = 3;
    EXPECT_EQ(check(harness, id)["last_found"], 1);
    wait_finished(harness);
    EXPECT_THAT(downloaded(), ::testing::ElementsAre("clip3.mp4"));
    EXPECT_EQ(check(harness, id)["last_found"], 0);
  }
  testing::CommandHarness restarted;
  const Json again = check(restarted, id);
  EXPECT_EQ(again["last_found"], 0);
  EXPECT_EQ(again["total_found"], 1);
  EXPECT_THAT(downloaded(), ::testing::ElementsAre("clip3.mp4"));
}

TEST_F(FollowedFeed, AFeedThatFailsKeepsItsErrorInWords) {
  testing::CommandHarness harness;
  Json broken = form(false);
  broken["url"] = server.origin() + "/missing.xml";
  auto added = harness.invoke("add_subscription", {{"subscription", broken}});
  ASSERT_TRUE(added) << added.error();
  const Json checked = check(harness, (*added)["id"]);
  EXPECT_EQ(checked["last_outcome"], "failed");
  EXPECT_THAT(checked["last_error"].get<std::string>(), ::testing::HasSubstr("404"));
  EXPECT_EQ(checked["last_error_code"], "ytdlp.not_found");
  EXPECT_EQ(checked["last_error_params"], Json({{"status", "404"}}));
  EXPECT_EQ(checked["failures_in_row"], 1);
}

// Every store replaces its whole file, so a process killed in the middle of recording leaves
// each file as one of its complete versions.
TEST_F(FollowedFeed, AKilledCheckLosesNoArchiveLineAndNoSubscription) {
  Subscription s;
  s.id = "s";
  s.url = server.origin() + "/feed.xml";
  s.options = {false, "best", out.string(), "mp4"};
  s.added_at = Timestamp::now();
  ASSERT_TRUE(update_subscriptions([&](std::vector<Subscription>& list) { list = {s}; }));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (int i = 0;; ++i) {
      const std::string key = std::to_string(i);
      (void)storage::record_download("generic " + key, Timestamp::now());
      (void)update_subscriptions(
          [&](std::vector<Subscription>& list) { list.front().seen.push_back(key); });
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const size_t moved_before = storage::set_aside_files().size();
  auto keys = storage::archive_keys();
  auto list = load_subscriptions();
  ASSERT_TRUE(keys && list);
  EXPECT_EQ(storage::set_aside_files().size(), moved_before) << "nothing was half written";
  ASSERT_EQ(list->size(), 1u);
  const auto& seen = list->front().seen;
  ASSERT_GT(seen.size(), 0u);
  // Each key was in the archive before it was seen.
  ASSERT_GE(keys->size(), seen.size());
  for (size_t i = 0; i < keys->size(); ++i) EXPECT_EQ((*keys)[i], "generic " + std::to_string(i));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], std::to_string(i));
}

}  // namespace
}  // namespace vidlark::downloader

// The real Debian yt-dlp and ffmpeg against a local server: what the fakes cannot show is
// that the argument lists and the progress pattern fit the real programs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "downloader/download_job.hpp"
#include "downloader/metadata.hpp"
#include "fake_ytdlp.hpp"
#include "real_tools.hpp"
#include "storage/store.hpp"
#include "support/https_server.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::downloader {
namespace {

namespace fs = std::filesystem;
using testing::events_named;

class RealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testing::kSystemYtdlp) && fs::exists(testing::kSystemFfmpeg))
        << "scripts/setup installs Debian's yt-dlp and ffmpeg";
    testing::install_system_tools(profile);
    auto made = testing::make_clip(media / "clip.mp4");
    ASSERT_TRUE(made) << made.error().message();
    ASSERT_TRUE(server.routes().set_mount_point("/media", media.string()));
    server.start();
  }

  Json start_args(const std::string& url, bool audio, const std::string& format) {
    return {{"url", url},
            {"options",
             {{"is_audio_only", audio},
              {"quality", "best"},
              {"output_path", out.string()},
              {"output_format", format}}},
            {"metadata", {{"id", "clip"}, {"title", "Clip"}, {"thumbnail", "t"}}}};
  }

  std::vector<Json> progress(const std::string& id) {
    std::vector<Json> matching;
    for (auto& e : events_named(harness.events, kDownloadProgressEvent)) {
      if (e.payload["id"] == id) matching.push_back(e.payload);
    }
    return matching;
  }

  std::string log_text() {
    std::string text;
    for (auto& e : events_named(harness.events, kDownloadLogEvent)) {
      text += e.payload["message"].get<std::string>() + "\n";
    }
    return text;
  }

  testing::TempProfile profile;
  testing::CommandHarness harness;
  testing::TestServer server{testing::TestServer::Scheme::Http};
  fs::path media = profile.root() / "media";
  fs::path out = profile.root() / "out";
  std::string clip_url = server.origin() + "/media/clip.mp4";
};

TEST_F(RealTools, MetadataOfADirectClipIsAVideo) {
  auto answer = harness.invoke("fetch_metadata", {{"url", clip_url}, {"parseMixPlaylist", false}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_FALSE(answer->contains("entries"));
  EXPECT_EQ((*answer)["id"], "clip");
  EXPECT_EQ((*answer)["title"], "clip");
  EXPECT_EQ((*answer)["url"], clip_url);
}

TEST_F(RealTools, VideoDownloadWritesTheFileWithProgress) {
  auto answer = harness.invoke("start_download", start_args(clip_url, false, "original"));
  ASSERT_TRUE(answer) << answer.error();
  const std::string id = *answer;
  const auto events = progress(id);
  ASSERT_GE(events.size(), 2u) << log_text();
  EXPECT_EQ(events.front()["status"], "downloading");
  EXPECT_EQ(events.back()["status"], "finished") << log_text();
  EXPECT_TRUE(fs::exists(out / "clip.mp4")) << log_text();
  EXPECT_NEAR(testing::media_duration(out / "clip.mp4"), 1.0, 0.2);
  auto history = storage::load_history();
  ASSERT_TRUE(history && history->size() == 1u);
  EXPECT_EQ((*history)[0].status, "success");
}

TEST_F(RealTools, AudioDownloadIsConvertedToMp3) {
  auto answer = harness.invoke("start_download", start_args(clip_url, true, "mp3"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(progress(*answer).back()["status"], "finished") << log_text();
  const auto mp3 = out / "clip.mp3";
  ASSERT_TRUE(fs::exists(mp3)) << log_text();
  auto probe = platform::run_captured({testing::kSystemFfmpeg, {"-nostdin", "-i", mp3.string()}});
  ASSERT_TRUE(probe);
  EXPECT_THAT(probe->err, ::testing::HasSubstr("Audio: mp3"));
  EXPECT_EQ((*storage::load_history())[0].format, "mp3");
}

TEST_F(RealTools, MissingClipEndsWithErrorAndAFailedEntry) {
  auto answer = harness.invoke("start_download",
                               start_args(server.origin() + "/media/gone.mp4", false, "mp4"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(progress(*answer).back(),
            (Json{{"id", *answer}, {"progress", 0.0}, {"speed", "-"}, {"status", "error"}}));
  EXPECT_THAT(log_text(), ::testing::HasSubstr("404"));
  EXPECT_EQ((*storage::load_history())[0].status, "failed");
}

}  // namespace
}  // namespace vidlark::downloader

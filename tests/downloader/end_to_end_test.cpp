// The real Debian yt-dlp and ffmpeg against a local server: what the fakes cannot show is
// that the argument lists and the progress pattern fit the real programs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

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

std::string repeat(std::string_view text, size_t times) {
  std::string repeated;
  for (size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

struct HostileTitle {
  const char* name;
  std::string title;
};

const std::vector<HostileTitle>& hostile_titles() {
  static const std::vector<HostileTitle> titles = {
      {"long Chinese", repeat("很长的中文标题", 36)},
      {"emoji", repeat("😀🎬", 60)},
      {"slashes and parent folders", repeat("../", 90) + "etc/passwd" + repeat("/", 100)},
      {"dots", repeat(".", 300)},
      {"every character a name may not hold", repeat("a:b?c|d*e\"f<g>h\\i/", 20)},
      {"255 bytes", std::string(255, 'x')},
      {"1,000 bytes", repeat("中文/😀../", 50) + std::string(350, 'y')},
      {"mixed, as reported", repeat("标题😀/../", 31) + "终"},
  };
  return titles;
}

std::string html_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

class RealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testing::kSystemYtdlp) && fs::exists(testing::kSystemFfmpeg))
        << "scripts/setup installs Debian's yt-dlp and ffmpeg";
    testing::install_system_tools(profile);
    auto made = testing::make_clip(media / "clip.mp4");
    ASSERT_TRUE(made) << made.error().message();
    ASSERT_TRUE(server.routes().set_mount_point("/media", media.string()));
    // A page whose title is one of the hostile titles, with the clip as its video.
    server.routes().Get(
        R"(/page/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
          const std::string title =
              html_escaped(hostile_titles().at(std::stoul(request.matches[1])).title);
          response.set_content(
              "<html><head><title>" + title + "</title><meta property=\"og:title\" content=\"" +
                  title + "\"><meta property=\"og:video\" content=\"" + clip_url +
                  "\"><meta property=\"og:video:type\" content=\"video/mp4\"></head></html>",
              "text/html; charset=utf-8");
        });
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

// Every file the profile holds, but those of `except`.
std::set<fs::path> files_outside(const fs::path& root, const fs::path& except) {
  std::set<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.path().string().starts_with(except.string())) files.insert(entry.path());
  }
  return files;
}

TEST_F(RealTools, EveryTitleDownloadsIntoTheFolderAndNowhereElse) {
  const auto& titles = hostile_titles();
  const auto elsewhere_before = files_outside(profile.root(), out);
  // All at once, as the user's downloads run.
  std::vector<std::string> ids(titles.size());
  for (size_t i = 0; i < titles.size(); ++i) {
    Json args = start_args(server.origin() + "/page/" + std::to_string(i), false, "original");
    args["options"]["output_path"] = (out / std::to_string(i)).string();
    args["metadata"]["title"] = titles[i].title;
    ASSERT_TRUE(commands::dispatch(harness.context(), "start_download", std::move(args),
                                   [&, i](const commands::Answer& answer) {
                                     if (answer) ids[i] = answer->get<std::string>();
                                   }));
  }
  harness.tasks.drain();

  const auto history = storage::load_history();
  ASSERT_TRUE(history);
  for (size_t i = 0; i < titles.size(); ++i) {
    const auto& c = titles[i];
    const fs::path folder = out / std::to_string(i);
    EXPECT_EQ(progress(ids[i]).back()["status"], "finished") << c.name << "\n" << log_text();
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u) << c.name << "\n" << log_text();
    const std::string name = written[0].filename().string();
    EXPECT_EQ(written[0].parent_path(), folder) << c.name;
    EXPECT_LE(name.size(), 255u) << c.name;
    EXPECT_TRUE(name.ends_with(".mp4")) << c.name << ": " << name;
    // Whole, though rewritten with the title and chapters embedded.
    EXPECT_NEAR(testing::media_duration(written[0]), 1.0, 0.2) << c.name;
    const auto entry = std::find_if(history->begin(), history->end(),
                                    [&](const auto& item) { return item.id == ids[i]; });
    ASSERT_NE(entry, history->end());
    EXPECT_EQ(entry->title, c.title) << "the history keeps the whole title";
  }
  auto elsewhere_after = files_outside(profile.root(), out);
  for (const char* stored : {"history.json", "history.json.lock", "jobs.json", "jobs.json.lock"})
    elsewhere_after.erase(profile.data_dir() / stored);
  EXPECT_EQ(elsewhere_after, elsewhere_before);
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

// yt-dlp takes a clip that starts past the end, and FFmpeg makes a file of no duration
// before a later step fails: refused where the length is known, cleaned up where it is not.
TEST_F(RealTools, AClipPastTheVideosEndIsRefusedOrLeavesNoFile) {
  Json args = start_args(clip_url, false, "mp4");
  args["options"]["section"] = {{"start", "20"}, {"end", "30"}};
  args["metadata"]["duration"] = 1.0;
  auto answer = harness.invoke("start_download", args);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "开始时间超出视频长度 0:01");

  args["metadata"].erase("duration");
  answer = harness.invoke("start_download", args);
  ASSERT_TRUE(answer) << answer.error();
  harness.tasks.drain();
  EXPECT_EQ(progress(*answer).back()["status"], "error") << log_text();
  EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << log_text();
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

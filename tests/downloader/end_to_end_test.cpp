// The real Debian yt-dlp and ffmpeg against a local server: what the fakes cannot show is
// that the argument lists and the progress pattern fit the real programs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "downloader/download_job.hpp"
#include "downloader/metadata.hpp"
#include "fake_ytdlp.hpp"
#include "real_tools.hpp"
#include "storage/store.hpp"
#include "support/https_server.hpp"
#include "support/temp_profile.hpp"
#include "util/paths.hpp"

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
    // Two different clips behind pages of one title.
    server.routes().Get(R"(/pair/(\d+))", [this](const httplib::Request& request,
                                                 httplib::Response& response) {
      const std::string video = server.origin() + "/media/pair" + request.matches[1].str() + ".mp4";
      response.set_content(
          "<html><head><title>Trailer</title><meta property=\"og:title\" "
          "content=\"Trailer\"><meta property=\"og:video\" content=\"" +
              video +
              "\"><meta property=\"og:video:type\" "
              "content=\"video/mp4\"></head></html>",
          "text/html; charset=utf-8");
    });
    server.start();
  }

  // pair1.mp4 lasts one second, pair2.mp4 two: which file is whose shows in its length.
  void make_pair() {
    for (int n = 1; n <= 2; ++n) {
      auto made = testing::make_clip(media / ("pair" + std::to_string(n) + ".mp4"), n);
      ASSERT_TRUE(made) << made.error().message();
    }
  }

  // Starts without waiting; the answer's id lands in `id`.
  void start_async(Json args, std::string& id) {
    ASSERT_TRUE(commands::dispatch(harness.context(), "start_download", std::move(args),
                                   [&id](const commands::Answer& answer) {
                                     if (answer) id = answer->get<std::string>();
                                   }));
  }

  Json pair_args(int n) {
    Json args = start_args(server.origin() + "/pair/" + std::to_string(n), false, "original");
    args["metadata"]["title"] = "Trailer";
    return args;
  }

  std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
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

// Two videos of one title into one folder at once: each job keeps its own files, and the
// history says which file is whose.
TEST_F(RealTools, TwoVideosOfOneTitleEachGetTheirOwnFile) {
  make_pair();
  std::string ids[2];
  for (int n = 0; n < 2; ++n) start_async(pair_args(n + 1), ids[n]);
  harness.tasks.drain();
  EXPECT_THAT(files_in(out), ::testing::ElementsAre(out / "Trailer (2).mp4", out / "Trailer.mp4"))
      << log_text();
  const auto history = storage::load_history();
  ASSERT_TRUE(history && history->size() == 2u);
  for (int n = 0; n < 2; ++n) {
    const auto entry = std::find_if(history->begin(), history->end(),
                                    [&](const auto& item) { return item.id == ids[n]; });
    ASSERT_NE(entry, history->end());
    EXPECT_EQ(entry->status, "success") << log_text();
    EXPECT_NEAR(testing::media_duration(path_from_utf8(entry->file_path)), n + 1, 0.2)
        << entry->file_path;
    EXPECT_EQ(testing::probe(path_from_utf8(entry->file_path), "stream=codec_type"),
              (std::vector<std::string>{"video", "audio"}));
  }
}

// A file of the name already there is never taken as this video ("has already been
// downloaded") nor replaced: the download gets a name of its own.
TEST_F(RealTools, AFileOfTheSameNameIsNeitherTakenNorReplaced) {
  fs::create_directories(out);
  testing::write_text(out / "clip.mp4", "the user's own clip");
  auto answer = harness.invoke("start_download", start_args(clip_url, false, "original"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(progress(*answer).back()["status"], "finished") << log_text();
  EXPECT_EQ(testing::read_text(out / "clip.mp4"), "the user's own clip");
  EXPECT_NEAR(testing::media_duration(out / "clip (2).mp4"), 1.0, 0.2) << log_text();
  EXPECT_EQ((*storage::load_history())[0].file_path, path_to_utf8(out / "clip (2).mp4"));
}

// The user's own files that look like pieces of a download of that title stay when one of
// the pair is cancelled, and the other finishes whole.
TEST_F(RealTools, CancellingOneOfAPairLeavesTheOtherAndTheUsersFiles) {
  make_pair();
  auto settings = storage::default_settings();
  settings.ytdlp.rate_limit = "20K";  // slow enough to be caught running
  ASSERT_TRUE(storage::store_settings(settings));
  fs::create_directories(out);
  const std::vector<fs::path> users = {out / "Trailer.mp4.ytdl",
                                       out / "Trailer.mp4.part-Frag-notes.txt"};
  for (const auto& file : users) testing::write_text(file, "mine");
  std::string cancelled, kept;
  start_async(pair_args(2), cancelled);
  start_async(pair_args(1), kept);
  ASSERT_TRUE(harness.events.wait_for([&](const testing::RecordedEvent& e) {
    return e.name == kDownloadProgressEvent && e.payload["id"] == cancelled &&
           e.payload["status"] == "downloading" && e.payload["progress"] > 0.0;
  })) << log_text();
  std::promise<commands::Answer> answered;
  commands::dispatch(harness.context(), "cancel_download", {{"id", cancelled}},
                     [&](commands::Answer a) { answered.set_value(std::move(a)); });
  ASSERT_TRUE(answered.get_future().get());
  harness.tasks.drain();

  EXPECT_EQ(progress(cancelled).back()["status"], "cancelled");
  EXPECT_EQ(progress(kept).back()["status"], "finished") << log_text();
  for (const auto& file : users) EXPECT_EQ(testing::read_text(file), "mine") << file;
  std::vector<fs::path> expected = users;
  expected.push_back(out / "Trailer.mp4");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_in(out), expected);
  EXPECT_NEAR(testing::media_duration(out / "Trailer.mp4"), 1.0, 0.2);
}

// What a template may make of a title is yt-dlp's business and can change with its version;
// wherever it leads, the job writes nowhere but into its folder.
TEST_F(RealTools, ATemplateThatLeadsOutOfTheFolderFailsAndLeavesNothingThere) {
  for (const char* name_template : {"%(title&..|x)s/esc1.%(ext)s", "%(nonexist|..)s/x.%(ext)s"}) {
    const fs::path folder = out / "deep" / "er";
    DownloadSettings settings;
    settings.ytdlp.filename_template = name_template;
    fs::create_directories(folder);
    const auto before = files_outside(profile.root(), folder);
    auto done = run_download(harness.events, "escape", clip_url,
                             {false, "best", folder.string(), "original"}, settings);
    EXPECT_FALSE(done) << name_template;
    EXPECT_THAT(log_text(), ::testing::HasSubstr("yt-dlp 要写入下载文件夹之外的文件"))
        << name_template;
    EXPECT_EQ(files_outside(profile.root(), folder), before) << name_template << "\n" << log_text();
    EXPECT_FALSE(fs::exists(folder / ".vidlark-escape")) << name_template;
  }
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
  const auto last = progress(*answer).back();
  EXPECT_EQ(last["status"], "error");
  // What the row says, from yt-dlp's own line; its advice to report a bug stays out.
  EXPECT_EQ(last["code"], "ytdlp.not_found");
  EXPECT_EQ(last["params"], (Json{{"status", "404"}}));
  EXPECT_THAT(last["detail"].get<std::string>(), ::testing::HasSubstr("HTTP Error 404"));
  EXPECT_THAT(last["detail"].get<std::string>(), ::testing::Not(::testing::HasSubstr("report")));
  EXPECT_THAT(log_text(), ::testing::HasSubstr("404"));
  EXPECT_EQ((*storage::load_history())[0].status, "failed");
}

}  // namespace
}  // namespace vidlark::downloader

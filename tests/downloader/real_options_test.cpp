// The settings and options that reach yt-dlp, run by Debian's real yt-dlp and FFmpeg
// against a local server: what the argument table cannot show is that the real programs
// read them as meant.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "downloader/download_job.hpp"
#include "downloader/metadata.hpp"
#include "fake_ytdlp.hpp"
#include "real_tools.hpp"
#include "support/https_server.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::downloader {
namespace {

namespace fs = std::filesystem;
using storage::CookieSource;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kSessionCookie = "session=letmein-7f3a9c";
constexpr std::string_view kCookieValue = "letmein-7f3a9c";
// yt-dlp cannot read this line, says so and quotes it.
constexpr std::string_view kBrokenLine = "127.0.0.1\tFALSE\tsecret-broken-4d1e";

constexpr std::string_view kClipPage = R"(<html><head><title>Clip page</title></head><body>
<video controls><source src="clip.mp4" type="video/mp4">
<track kind="subtitles" src="clip.en.vtt" srclang="en" label="English"></video>
</body></html>)";

constexpr std::string_view kSubtitles = "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nHello\n";

// The platform's video id whose SponsorBlock segments the local server answers for.
constexpr std::string_view kSponsoredId = "abcdefghijk";

class RealOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testing::kSystemYtdlp) && fs::exists(testing::kSystemFfprobe))
        << "scripts/setup installs Debian's yt-dlp and ffmpeg";
    // The private copy of a cookies file goes to the temporary folder.
    fs::create_directories(temp);
    saved_tmpdir =
        std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    setenv("TMPDIR", temp.c_str(), 1);

    auto made = testing::make_clip(media / "clip.mp4", 6);
    ASSERT_TRUE(made) << made.error().message();
    testing::write_text(media / "clip.en.vtt", kSubtitles);
    testing::write_text(media / "page.html", kClipPage);
    ASSERT_TRUE(server.routes().set_mount_point("/media", media.string()));
    // The same page and clip, for a signed-in user only.
    server.routes().Get(R"(/members/(.+))", [this](const httplib::Request& req, auto& res) {
      if (req.get_header_value("Cookie").find(kSessionCookie) == std::string::npos) {
        res.status = 403;
        return;
      }
      const auto file = media / req.matches[1].str();
      res.set_content(testing::read_text(file),
                      file.extension() == ".html" ? "text/html" : "video/mp4");
    });
    server.routes().Get(R"(/api/skipSegments/(.+))", [](const httplib::Request&, auto& res) {
      res.set_content(R"([{"videoID":")" + std::string(kSponsoredId) + R"(","segments":[
          {"segment":[2.0,4.0],"category":"sponsor","actionType":"skip","UUID":"u1",
           "videoDuration":6.0,"description":""}]}])",
                      "application/json");
    });
    server.start();
  }

  void TearDown() override {
    if (saved_tmpdir) {
      setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  Result<MetadataResult> fetch(const std::string& url, const storage::YtdlpSettings& settings) {
    return fetch_metadata(events, url, false, kFallbackThumbnailHost, settings);
  }

  // A download of the whole video into `folder`, as MP4, with the given extras.
  Status download(const std::string& url, const fs::path& folder, DownloadSettings settings,
                  std::optional<SubtitleOptions> subtitles = {},
                  std::optional<ClipSection> section = {}) {
    return run_download(
        events, "job", url,
        {false, "best", folder.string(), "mp4", std::move(subtitles), std::move(section)},
        settings);
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    for (auto& e : testing::events_named(events, kDownloadLogEvent))
      lines.push_back(e.payload["message"]);
    return lines;
  }

  std::string log_text() {
    std::string text;
    for (const auto& line : log_lines()) text += line + "\n";
    return text;
  }

  static std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  static std::optional<fs::path> only_file_ending(const fs::path& folder, std::string_view end) {
    std::optional<fs::path> found;
    for (const auto& file : files_in(folder)) {
      if (!file.filename().string().ends_with(end)) continue;
      if (found) return std::nullopt;
      found = file;
    }
    return found;
  }

  testing::TempProfile profile;
  testing::RecordingEvents events;
  testing::TestServer server{testing::TestServer::Scheme::Http};
  fs::path media = profile.root() / "media";
  fs::path temp = profile.root() / "tmp";
  std::optional<std::string> saved_tmpdir;
};

TEST_F(RealOptions, ASignedInPageNeedsTheCookiesFileWhoseSecretsStayOutOfTheLog) {
  testing::install_system_tools(profile);
  const std::string page = server.origin() + "/members/page.html";

  auto refused = fetch(page, {});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message(), HasSubstr("403"));

  const fs::path cookies = profile.root() / "cookies.txt";
  const std::string content =
      "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t4102444800\t" +
      std::string(kSessionCookie).replace(7, 1, "\t") + "\n" + std::string(kBrokenLine) + "\n";
  testing::write_text(cookies, content);
  storage::YtdlpSettings settings;
  settings.cookies = {CookieSource::File, "firefox", "", cookies.string()};

  auto video = fetch(page, settings);
  ASSERT_TRUE(video) << video.error().message();
  const fs::path out = profile.root() / "out";
  auto downloaded = download(page, out, {settings, ""});
  ASSERT_TRUE(downloaded) << log_text();
  ASSERT_TRUE(only_file_ending(out, ".mp4")) << log_text();

  // yt-dlp quoted the line it could not read; the log holds the notice without the line.
  EXPECT_THAT(log_text(), HasSubstr("skipping cookie file entry"));
  EXPECT_THAT(log_text(), Not(HasSubstr(kCookieValue)));
  EXPECT_THAT(log_text(), Not(HasSubstr("secret-broken")));
  // yt-dlp writes its jar back into the file it read: the user's file stays as it was, and
  // the private copy is gone.
  EXPECT_EQ(testing::read_text(cookies), content);
  EXPECT_TRUE(files_in(temp).empty());
}

TEST_F(RealOptions, CookiesFromAFirefoxProfileInTheHome) {
  testing::install_system_tools(profile);
  const fs::path database = profile.root() / "home/.mozilla/firefox/a1b2.default/cookies.sqlite";
  fs::create_directories(database.parent_path());
  auto made = platform::run_captured(
      {"/usr/bin/python3",
       {"-c",
        "import sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1])\n"
        "c.execute('CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT "
        "NOT NULL DEFAULT \"\", name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, "
        "lastAccessed INTEGER, creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER)')\n"
        "c.execute(\"INSERT INTO moz_cookies (name, value, host, path, expiry, isSecure, "
        "isHttpOnly) VALUES ('session', ?, '127.0.0.1', '/', 4102444800, 0, 0)\", "
        "(sys.argv[2],))\n"
        "c.commit()\n",
        database.string(), std::string(kCookieValue)}});
  ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error().message());

  storage::YtdlpSettings settings;
  settings.cookies.source = CookieSource::Browser;
  for (const std::string profile_name : {"", "a1b2.default"}) {
    settings.cookies.profile = profile_name;
    auto video = fetch(server.origin() + "/members/page.html", settings);
    EXPECT_TRUE(video) << profile_name << ": " << video.error().message();
  }
}

TEST_F(RealOptions, ATrackSubtitleBecomesAnSrtFileOrAStreamOfTheVideo) {
  testing::install_system_tools(profile);
  const std::string page = server.origin() + "/media/page.html";
  auto video = fetch(page, {});
  ASSERT_TRUE(video) << video.error().message();
  EXPECT_EQ(std::get<VideoMetadata>(*video).subtitles, std::vector<std::string>{"en"});

  DownloadSettings plain;
  plain.ytdlp.embed_metadata = false;
  const fs::path beside = profile.root() / "beside";
  ASSERT_TRUE(download(page, beside, plain, SubtitleOptions{{"en"}, false, false})) << log_text();
  const auto srt = only_file_ending(beside, ".en.srt");
  ASSERT_TRUE(srt) << log_text();
  EXPECT_THAT(testing::read_text(*srt), HasSubstr("Hello"));

  const fs::path inside = profile.root() / "inside";
  ASSERT_TRUE(download(page, inside, plain, SubtitleOptions{{"en"}, true, false})) << log_text();
  const auto files = files_in(inside);
  ASSERT_EQ(files.size(), 1u) << log_text();
  EXPECT_THAT(testing::probe(files[0], "stream=codec_type"), Contains("subtitle"));
}

TEST_F(RealOptions, SponsorBlockRemovesTheSegmentItsServerNames) {
  // SponsorBlock knows only the platform's own videos, so yt-dlp is handed the video as
  // the platform's extractor would describe it, its picture on the local server.
  const fs::path info = profile.root() / "video.info.json";
  testing::write_text(info, Json{{"id", kSponsoredId},
                                 {"title", "Sponsored clip"},
                                 {"extractor", "youtube"},
                                 {"extractor_key", "Youtube"},
                                 {"webpage_url", "https://www.youtube.com/watch?v=abcdefghijk"},
                                 {"duration", 6},
                                 {"formats",
                                  {{{"format_id", "18"},
                                    {"url", server.origin() + "/media/clip.mp4"},
                                    {"ext", "mp4"},
                                    {"vcodec", "mpeg4"},
                                    {"acodec", "aac"},
                                    {"protocol", "http"}}}}}
                                .dump());
  testing::install_system_tools(profile, {"--load-info-json", info.string()});
  DownloadSettings settings;
  settings.ytdlp.sponsorblock = {storage::SponsorBlockMode::Remove, {"sponsor"}};
  settings.sponsorblock_api = server.origin();

  const fs::path out = profile.root() / "out";
  ASSERT_TRUE(download("https://www.youtube.com/watch?v=abcdefghijk", out, settings)) << log_text();
  const auto files = files_in(out);
  ASSERT_EQ(files.size(), 1u) << log_text();
  EXPECT_NEAR(testing::media_duration(files[0]), 4.0, 0.3) << log_text();
}

TEST_F(RealOptions, AClipSectionGivesAFileOfTheClipsLength) {
  testing::install_system_tools(profile);
  const fs::path out = profile.root() / "out";
  ASSERT_TRUE(
      download(server.origin() + "/media/clip.mp4", out, {}, {}, ClipSection{"2", "0:04.5"}))
      << log_text();
  const auto clip = only_file_ending(out, ".mp4");
  ASSERT_TRUE(clip) << log_text();
  EXPECT_NEAR(testing::media_duration(*clip), 2.5, 0.3) << log_text();
}

}  // namespace
}  // namespace vidlark::downloader

#include "downloader/metadata.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ytdlp.hpp"
#include "platform/profile.hpp"
#include "storage/store.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"
#include "support/waits.hpp"
#include "util/paths.hpp"

namespace vidlark::downloader {
namespace {

using ::testing::ElementsAre;
using testing::events_named;
using testing::install_replaying_ytdlp;
using testing::recorded_ytdlp_args;

struct CondenseCase {
  const char* name;
  const char* document;
  VideoMetadata expected;
};

class VideoMetadataFromJson : public ::testing::TestWithParam<CondenseCase> {};

TEST_P(VideoMetadataFromJson, CondensesByMemberType) {
  const auto& c = GetParam();
  EXPECT_EQ(video_metadata_from_json(Json::parse(c.document)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoMetadataFromJson,
    ::testing::Values(
        CondenseCase{"full",
                     R"({"id":"v1","title":"T","thumbnail":"https://t/x.jpg","duration":1.5,
                         "uploader":"U","webpage_url":"https://w/v1","url":"https://u/v1"})",
                     {"v1", "T", "https://t/x.jpg", 1.5, "U", "https://w/v1"}},
        CondenseCase{
            "empty thumbnail falls back to the id",
            R"({"id":"abc","thumbnail":""})",
            {"abc", "Unknown Title", "https://i.ytimg.com/vi/abc/mqdefault.jpg", {}, {}, {}}},
        CondenseCase{"no id and no thumbnail",
                     R"({})",
                     {"", "Unknown Title", "https://i.ytimg.com/vi//mqdefault.jpg", {}, {}, {}}},
        CondenseCase{"a platform video without a thumbnail gets the fallback still",
                     R"({"id":"abc","url":"https://www.youtube.com/watch?v=abc"})",
                     {"abc",
                      "Unknown Title",
                      "https://i.ytimg.com/vi/abc/mqdefault.jpg",
                      {},
                      {},
                      "https://www.youtube.com/watch?v=abc"}},
        CondenseCase{"a short platform address gets it too",
                     R"({"id":"abc","webpage_url":"https://youtu.be/abc"})",
                     {"abc",
                      "Unknown Title",
                      "https://i.ytimg.com/vi/abc/mqdefault.jpg",
                      {},
                      {},
                      "https://youtu.be/abc"}},
        CondenseCase{
            "another site's video keeps an empty thumbnail",
            R"({"id":"clip","thumbnail":"","webpage_url":"http://127.0.0.1:8/media/clip.mp4"})",
            {"clip", "Unknown Title", "", {}, {}, "http://127.0.0.1:8/media/clip.mp4"}},
        CondenseCase{"the extractor key names it in the download archive",
                     R"({"id":"a","thumbnail":"t","extractor_key":"Youtube","ie_key":"Other"})",
                     {"a", "Unknown Title", "t", {}, {}, {}, "Youtube"}},
        CondenseCase{"a flat entry's ie_key does too",
                     R"({"id":"a","thumbnail":"t","ie_key":"Vimeo"})",
                     {"a", "Unknown Title", "t", {}, {}, {}, "Vimeo"}},
        CondenseCase{"integer duration",
                     R"({"id":"a","thumbnail":"t","duration":212})",
                     {"a", "Unknown Title", "t", 212.0, {}, {}}},
        CondenseCase{"null duration",
                     R"({"id":"a","thumbnail":"t","duration":null})",
                     {"a", "Unknown Title", "t", {}, {}, {}}},
        CondenseCase{"string duration",
                     R"({"id":"a","thumbnail":"t","duration":"212"})",
                     {"a", "Unknown Title", "t", {}, {}, {}}},
        CondenseCase{"non-string webpage_url falls back to url",
                     R"({"id":"a","thumbnail":"t","webpage_url":5,"url":"https://u"})",
                     {"a", "Unknown Title", "t", {}, {}, "https://u"}},
        CondenseCase{"members of other types count as missing",
                     R"({"id":7,"title":null,"thumbnail":null,"uploader":1})",
                     {"", "Unknown Title", "https://i.ytimg.com/vi//mqdefault.jpg", {}, {}, {}}},
        CondenseCase{"not an object",
                     R"([1,2])",
                     {"", "Unknown Title", "https://i.ytimg.com/vi//mqdefault.jpg", {}, {}, {}}}),
    [](const auto& test) {
      std::string name = test.param.name;
      for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(VideoSiteAddress, OnlyThePlatformsDomainsAndTheirSubdomains) {
  const std::pair<const char*, bool> cases[] = {
      {"https://www.youtube.com/watch?v=a", true},
      {"https://music.youtube.com/watch?v=a", true},
      {"HTTPS://M.YouTube.com/shorts/a", true},
      {"https://youtu.be/a", true},
      {"https://www.youtube-nocookie.com/embed/a", true},
      {"https://youtube.com.example.org/watch?v=a", false},
      {"https://notyoutube.com/watch?v=a", false},
      {"https://vimeo.com/1", false},
      {"http://127.0.0.1:8080/media/clip.mp4", false},
      {"www.youtube.com/watch?v=a", false},
      {"", false},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(is_video_site_address(address), expected) << address;
}

TEST(MetadataJson, VideoIsWrittenWithMembersInOrderAndNulls) {
  const VideoMetadata video{"a", "T", "t", 212.0, {}, {}};
  EXPECT_EQ(
      write_compact_json(to_json(MetadataResult(video))),
      R"({"id":"a","title":"T","thumbnail":"t","duration":212.0,"uploader":null,"url":null})");
  const VideoMetadata infinite{"a", "T", "t", std::numeric_limits<double>::infinity(), "U", "u"};
  EXPECT_TRUE(to_json(infinite)["duration"].is_null());
}

TEST(MetadataJson, PlaylistIsWrittenUntagged) {
  const PlaylistMetadata playlist{"p", "P", {{"a", "T", "t", {}, {}, {}}}};
  EXPECT_EQ(
      write_compact_json(to_json(MetadataResult(playlist))),
      R"({"id":"p","title":"P","entries":[{"id":"a","title":"T","thumbnail":"t","duration":null,"uploader":null,"url":null}]})");
}

TEST(MetadataArguments, EightEntriesOrTenWithThePlaylistEnd) {
  const std::string common[] = {"--js-runtimes",
                                "quickjs:/b/quickjs",
                                "--dump-single-json",
                                "--flat-playlist",
                                "--no-warnings",
                                "--extractor-args",
                                "youtube:skip=dash,hls,translated_subs;player_skip=js"};
  auto plain = metadata_arguments("/b/quickjs", "https://v/1", false);
  ASSERT_EQ(plain.size(), 8u);
  EXPECT_TRUE(std::equal(std::begin(common), std::end(common), plain.begin()));
  EXPECT_EQ(plain[7], "https://v/1");
  auto mix = metadata_arguments("/b/quickjs", "https://v/1", true);
  ASSERT_EQ(mix.size(), 10u);
  EXPECT_TRUE(std::equal(std::begin(common), std::end(common), mix.begin()));
  EXPECT_THAT(std::vector(mix.begin() + 7, mix.end()),
              ElementsAre("--playlist-end", "20", "https://v/1"));
}

TEST(ParseMetadataOutput, PlaylistShapes) {
  auto empty = parse_metadata_output(R"({"_type":"playlist","entries":[]})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<PlaylistMetadata>(*empty), (PlaylistMetadata{"", "Unknown Playlist", {}}));

  auto missing = parse_metadata_output(R"({"_type":"playlist","id":"p"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No entries in playlist");
  auto wrong = parse_metadata_output(R"({"_type":"playlist","entries":{}})");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "No entries in playlist");

  for (const char* type : {"video", "url"}) {
    auto video =
        parse_metadata_output(R"({"_type":")" + std::string(type) + R"(","id":"v","entries":[]})");
    ASSERT_TRUE(video) << type;
    EXPECT_EQ(std::get<VideoMetadata>(*video).id, "v");
  }
}

TEST(ParseMetadataOutput, JsonFaultsCarryTheReadersPosition) {
  for (const char* text : {"", "{\"id\":", "{} x"}) {
    auto result = parse_metadata_output(text);
    ASSERT_FALSE(result) << text;
    EXPECT_THAT(result.error().message(), ::testing::HasSubstr("line 1, column")) << text;
  }
  EXPECT_TRUE(parse_metadata_output("{\"id\":\"a\"}\n  \n"));
}

TEST(FormatSizes, TheBestOfEachHeightWithTheSoundItNeeds) {
  // In yt-dlp's order, worst first.
  const auto document = Json::parse(R"({"formats":[
    {"format_id":"sb0","height":45,"vcodec":"none","acodec":"none"},
    {"format_id":"139","vcodec":"none","acodec":"mp4a.40.5","filesize":1000},
    {"format_id":"251","vcodec":"none","acodec":"opus","filesize_approx":3000},
    {"format_id":"18","height":360,"vcodec":"avc1.42001E","acodec":"mp4a.40.2","filesize":50000},
    {"format_id":"134","height":360,"vcodec":"avc1.4d401e","acodec":"none","filesize":40000},
    {"format_id":"137","height":1080,"vcodec":"avc1.640028","acodec":"none","filesize":200000},
    {"format_id":"248","height":1080,"vcodec":"vp9","acodec":"none"},
    {"format_id":"x","height":"720","vcodec":"h264"}]})");
  EXPECT_EQ(format_sizes(document), (FormatSizes{{{1080, {}, "vp9"}, {360, 43000.0, "avc1.4d401e"}},
                                                 AudioFormat{3000.0, "opus"}}));

  // A direct file names no codecs: its size is all there is.
  EXPECT_EQ(format_sizes(Json::parse(R"({"formats":[{"height":120,"filesize":22687}]})")),
            (FormatSizes{{{120, 22687.0, ""}}, {}}));
  // A picture without sound whose sound is unknown has no size to tell.
  EXPECT_EQ(format_sizes(Json::parse(
                R"({"formats":[{"height":720,"vcodec":"av01","acodec":"none","filesize":9}]})")),
            (FormatSizes{{{720, {}, "av01"}}, {}}));
  EXPECT_EQ(format_sizes(Json::parse(R"({"formats":{}})")), FormatSizes{});
}

TEST(ParseMetadataOutput, ASingleVideoTellsItsSubtitlesAndFormatsAndPlaylistEntriesDoNot) {
  auto video = parse_metadata_output(R"({"id":"v","title":"T","thumbnail":"t",
      "subtitles":{"en":[{"ext":"vtt","url":"https://s/en.vtt"}],"live_chat":[{"ext":"json"}],
                   "zh-Hans":[]},
      "automatic_captions":{"fr":[]},
      "formats":[{"height":480,"vcodec":"vp9","acodec":"opus","filesize":7,"url":"https://f"}]})");
  ASSERT_TRUE(video) << video.error().message();
  const auto json = to_json(*video);
  EXPECT_EQ(json["subtitles"], (Json{"en", "zh-Hans"}));
  EXPECT_EQ(json["formats"], (Json{{"video", {{{"height", 480}, {"size", 7.0}, {"codec", "vp9"}}}},
                                   {"audio", nullptr}}));

  auto bare = parse_metadata_output(R"({"id":"v"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(to_json(*bare)["subtitles"], Json::array());
  EXPECT_FALSE(to_json(*bare).contains("formats"));

  auto playlist = parse_metadata_output(R"({"_type":"playlist","entries":[
      {"id":"a","subtitles":{"en":[]},"formats":[{"height":480,"filesize":7}]}]})");
  ASSERT_TRUE(playlist);
  const auto entry = to_json(*playlist)["entries"][0];
  EXPECT_FALSE(entry.contains("subtitles"));
  EXPECT_FALSE(entry.contains("formats"));
}

class FetchMetadataCommand : public ::testing::Test {
 protected:
  testing::TempProfile profile;
  testing::CommandHarness harness;

  std::vector<Json> logs() {
    std::vector<Json> payloads;
    for (auto& event : events_named(harness.events, kDownloadLogEvent)) {
      payloads.push_back(event.payload);
    }
    return payloads;
  }
};

// The backend's own lines carry the code a page words them by.
Json log_line(const std::string& message, const char* level, const char* code,
              Json params = Json::object()) {
  return Json{{"id", "Analysis"},
              {"message", message},
              {"level", level},
              {"code", code},
              {"params", std::move(params)}};
}

TEST_F(FetchMetadataCommand, AnswersAPlaylistAndLogsTheSteps) {
  install_replaying_ytdlp(
      profile,
      R"({"_type":"playlist","id":"PL","title":"Mix","entries":[{"id":"a"},{"id":"b","title":"B"}]})");
  auto answer =
      harness.invoke("fetch_metadata", {{"url", "https://v/list"}, {"parseMixPlaylist", true}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["id"], "PL");
  EXPECT_EQ((*answer)["title"], "Mix");
  ASSERT_EQ((*answer)["entries"].size(), 2u);
  EXPECT_EQ((*answer)["entries"][1]["title"], "B");
  EXPECT_EQ(recorded_ytdlp_args(profile).back(), "https://v/list");
  EXPECT_EQ(recorded_ytdlp_args(profile)[1],
            "quickjs:" + path_to_utf8(profile.bin_dir() / platform::native_profile().quickjs_file));
  EXPECT_THAT(
      logs(),
      ElementsAre(log_line("正在为 URL: https://v/list 获取元数据", "info",
                           "download.metadata_fetching", {{"url", "https://v/list"}}),
                  log_line("元数据获取成功（播放列表）", "info", "download.metadata_playlist")));
}

TEST_F(FetchMetadataCommand, AHelperThatYtdlpLeavesHoldingThePipesDoesNotHoldTheAnswer) {
  const auto pid_file = profile.root() / "helper";
  testing::install_fake_ytdlp(profile, {"helper", "600000", path_to_utf8(pid_file), "out",
                                        "{\"id\":\"v\",\"title\":\"T\"}\n"});
  auto answer =
      harness.invoke("fetch_metadata", {{"url", "https://v/u"}, {"parseMixPlaylist", false}});
  const auto helper = testing::read_pid(pid_file);
  ASSERT_TRUE(helper);
#ifdef _WIN32
  // Answered while the helper was to run for minutes; the tool's job object ends it.
  EXPECT_TRUE(testing::process_ends_soon(*helper)) << "the helper outlived its run";
#else
  EXPECT_TRUE(testing::process_still_exists(*helper));  // answered while the helper still ran
#endif
  testing::end_process(*helper);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["title"], "T");
}

TEST_F(FetchMetadataCommand, AnswersAVideoDespiteInvalidUtf8) {
  install_replaying_ytdlp(profile, "{\"id\":\"v\",\"title\":\"caf\xE9\",\"thumbnail\":\"t\"}\n");
  auto answer =
      harness.invoke("fetch_metadata", {{"url", "https://v/u"}, {"parseMixPlaylist", false}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["title"], "caf\uFFFD");
  EXPECT_FALSE(answer->contains("entries"));
  EXPECT_EQ(recorded_ytdlp_args(profile).size(), 10u);
  EXPECT_EQ(logs().back(), log_line("元数据获取成功（视频）", "info", "download.metadata_video"));
}

TEST_F(FetchMetadataCommand, FallbackThumbnailUsesTheConfiguredHost) {
  harness.config.thumbnail_host = "127.0.0.1:8";
  install_replaying_ytdlp(profile, R"({"id":"abc"})");
  auto answer =
      harness.invoke("fetch_metadata", {{"url", "https://v/u"}, {"parseMixPlaylist", false}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["thumbnail"], "https://127.0.0.1:8/vi/abc/mqdefault.jpg");
}

TEST_F(FetchMetadataCommand, NonZeroExitReportsStandardErrorUntrimmed) {
  struct Case {
    std::string err;
  } cases[] = {{""}, {"ERROR: Unsupported URL: u\nsecond line\n"}};
  for (const auto& c : cases) {
    install_replaying_ytdlp(profile, "{}", c.err, 1);
    auto answer =
        harness.invoke("fetch_metadata", {{"url", "https://v/u"}, {"parseMixPlaylist", false}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "yt-dlp error: " + c.err);
    EXPECT_EQ(logs().back(), log_line("元数据获取失败: " + c.err, "error",
                                      "download.metadata_failed", {{"reason", c.err}}));
  }
}

// The page words the failure from its code; the detail is yt-dlp's last error line.
TEST_F(FetchMetadataCommand, AFailedQueryCarriesTheCodeOfItsLastErrorLine) {
  install_replaying_ytdlp(profile, "{}",
                          "WARNING: [generic] Falling back on generic information extractor\n"
                          "ERROR: [generic] None: Unable to download webpage: HTTP Error 410: "
                          "Gone; please report this issue on  https://example.invalid/issues\n",
                          1);
  auto answer =
      harness.invoke("fetch_metadata", {{"url", "https://v/u"}, {"parseMixPlaylist", false}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("yt-dlp error: WARNING:")) << answer.error();
  EXPECT_EQ(answer.error().code, "ytdlp.not_found");
  EXPECT_EQ(answer.error().params, (ErrorParams{{"status", "410"}}));
  EXPECT_EQ(answer.error().detail,
            "[generic] None: Unable to download webpage: HTTP Error 410: Gone");
}

TEST_F(FetchMetadataCommand, AVideoThatNeedsASignInSaysHowToGiveOne) {
  for (const std::string err : {"ERROR: [youtube] abc: Sign in to confirm your age\n",
                                "ERROR: [site] 7: This video is members-only"}) {
    install_replaying_ytdlp(profile, "{}", err, 1);
    auto answer = harness.invoke("fetch_metadata",
                                 {{"url", "https://v.test/1"}, {"parseMixPlaylist", false}});
    ASSERT_FALSE(answer);
    const std::string ended = err.ends_with('\n') ? err : err + "\n";
    EXPECT_EQ(answer.error(),
              "yt-dlp error: " + ended + "此视频需要登录：请在设置中选择浏览器 Cookie");
  }
}

// The query reads the settings as they are stored when it starts.
TEST_F(FetchMetadataCommand, TakesTheStoredCookiesAndProxy) {
  auto settings = storage::default_settings();
  settings.ytdlp.cookies = {storage::CookieSource::Browser, "firefox", "Work", ""};
  settings.ytdlp.proxy = "socks5://127.0.0.1:1080";
  ASSERT_TRUE(storage::store_settings(settings));
  install_replaying_ytdlp(profile, R"({"id":"v","title":"T"})");
  auto answer =
      harness.invoke("fetch_metadata", {{"url", "https://v/u"}, {"parseMixPlaylist", false}});
  ASSERT_TRUE(answer) << answer.error();
  const auto args = recorded_ytdlp_args(profile);
  EXPECT_THAT(args, ::testing::IsSupersetOf({"--cookies-from-browser", "firefox:Work", "--proxy",
                                             "socks5://127.0.0.1:1080"}));
  const auto cookies = std::ranges::find(args, "--cookies-from-browser");
  ASSERT_NE(cookies, args.end());
  EXPECT_EQ(*std::next(cookies), "firefox:Work");
  EXPECT_EQ(args.back(), "https://v/u");
}

TEST_F(FetchMetadataCommand, MissingToolFailsWithTheSystemsText) {
  auto answer =
      harness.invoke("fetch_metadata", {{"url", "https://v/u"}, {"parseMixPlaylist", false}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), testing::system_error_text("No such file or directory", 2, 2));
  EXPECT_EQ(logs().size(), 1u);
}

TEST_F(FetchMetadataCommand, RefusesAnAddressThatLooksLikeAnOption) {
  install_replaying_ytdlp(profile, "{}");
  auto answer = harness.invoke("fetch_metadata",
                               {{"url", "--exec=touch /tmp/x"}, {"parseMixPlaylist", false}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "无效的地址（不能以 \"-\" 开头）: --exec=touch /tmp/x");
  EXPECT_FALSE(std::filesystem::exists(profile.root() / "ytdlp-args"));
}

TEST_F(FetchMetadataCommand, WrongArgumentTypeIsAnArgumentError) {
  auto answer =
      harness.invoke("fetch_metadata", {{"url", "https://v/u"}, {"parseMixPlaylist", "true"}});
  ASSERT_FALSE(answer);
  EXPECT_THAT(
      answer.error(),
      ::testing::StartsWith("invalid args `parseMixPlaylist` for command `fetch_metadata`: "));
}

}  // namespace
}  // namespace vidlark::downloader

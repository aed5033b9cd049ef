#include "downloader/ytdlp_options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "downloader/download_job.hpp"
#include "downloader/redaction.hpp"
#include "platform/profile.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::downloader {
namespace {

using storage::CookieSource;
using storage::SponsorBlockMode;
using storage::YtdlpSettings;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct ArgumentsCase {
  const char* name;
  std::function<void(YtdlpSettings&)> set;
  DownloadChoices choices;
  CookieArgument cookies{};
  std::string sponsorblock_api{};
  std::vector<std::string> expected;
};

const DownloadChoices kMp4{false, "mp4", {}, {}};

DownloadChoices with_subtitles(DownloadChoices choices, SubtitleOptions subtitles) {
  choices.subtitles = std::move(subtitles);
  return choices;
}

DownloadChoices with_section(std::optional<std::string> start, std::optional<std::string> end) {
  DownloadChoices choices = kMp4;
  choices.section = ClipSection{std::move(start), std::move(end)};
  return choices;
}

// What each setting and option adds after the format: cookies and proxy first, then the
// rest in a fixed order. Metadata embedding is off unless a case turns it on, so each row
// shows its own arguments alone.
TEST(YtdlpArguments, EachSettingAndOptionGivesItsArguments) {
  const auto no_change = [](YtdlpSettings&) {};
  const auto embed = [](YtdlpSettings& s) { s.embed_metadata = true; };
  const ArgumentsCase cases[] = {
      {"nothing chosen", no_change, kMp4, {}, {}, {}},
      {"cookies of a browser's default profile",
       no_change,
       kMp4,
       {CookieSource::Browser, "firefox", "", ""},
       {},
       {"--cookies-from-browser", "firefox"}},
      {"cookies of a named profile",
       no_change,
       kMp4,
       {CookieSource::Browser, "chrome", "Profile 1", ""},
       {},
       {"--cookies-from-browser", "chrome:Profile 1"}},
      {"a cookies file",
       no_change,
       kMp4,
       {CookieSource::File, "firefox", "", "/tmp/copy.txt"},
       {},
       {"--cookies", "/tmp/copy.txt"}},
      {"a proxy",
       [](YtdlpSettings& s) { s.proxy = "socks5://127.0.0.1:1080"; },
       kMp4,
       {},
       {},
       {"--proxy", "socks5://127.0.0.1:1080"}},
      {"a speed limit",
       [](YtdlpSettings& s) { s.rate_limit = "2M"; },
       kMp4,
       {},
       {},
       {"--limit-rate", "2M"}},
      {"subtitles as files beside the video",
       no_change,
       with_subtitles(kMp4, {{"zh-Hans", "zh-Hant", "en"}, false, false}),
       {},
       {},
       {"--write-subs", "--sub-langs", "zh-Hans,zh-Hant,en", "--convert-subs", "srt"}},
      {"automatic captions embedded in Matroska",
       no_change,
       with_subtitles({false, "mkv", {}, {}}, {{"en"}, true, true}),
       {},
       {},
       {"--write-subs", "--write-auto-subs", "--sub-langs", "en", "--embed-subs",
        "--compat-options", "no-keep-subs"}},
      {"embedding into a container without subtitle streams gives files",
       no_change,
       with_subtitles({false, "avi", {}, {}}, {{"en"}, true, false}),
       {},
       {},
       {"--write-subs", "--sub-langs", "en", "--convert-subs", "srt"}},
      {"audio gets subtitle files",
       no_change,
       with_subtitles({true, "mp3", {}, {}}, {{"en"}, true, false}),
       {},
       {},
       {"--write-subs", "--sub-langs", "en", "--convert-subs", "srt"}},
      {"SponsorBlock marks chapters",
       [](YtdlpSettings& s) {
         s.sponsorblock = {SponsorBlockMode::Mark, {"sponsor", "intro"}};
       },
       kMp4,
       {},
       {},
       {"--sponsorblock-mark", "sponsor,intro"}},
      {"SponsorBlock removes segments, asking the configured server",
       [](YtdlpSettings& s) {
         s.sponsorblock = {SponsorBlockMode::Remove, {"sponsor"}};
       },
       kMp4,
       {},
       "http://127.0.0.1:9",
       {"--sponsorblock-remove", "sponsor", "--sponsorblock-api", "http://127.0.0.1:9"}},
      {"SponsorBlock off asks no server", no_change, kMp4, {}, "http://127.0.0.1:9", {}},
      {"metadata, cover and chapters in MP4",
       embed,
       kMp4,
       {},
       {},
       {"--embed-metadata", "--embed-thumbnail", "--embed-chapters"}},
      {"no cover in WebM",
       embed,
       {false, "webm", {}, {}},
       {},
       {},
       {"--embed-metadata", "--embed-chapters"}},
      {"no cover when the container is the site's own",
       embed,
       {false, "original", {}, {}},
       {},
       {},
       {"--embed-metadata", "--embed-chapters"}},
      {"a cover in MP3",
       embed,
       {true, "mp3", {}, {}},
       {},
       {},
       {"--embed-metadata", "--embed-thumbnail", "--embed-chapters"}},
      {"no cover in WAV",
       embed,
       {true, "wav", {}, {}},
       {},
       {},
       {"--embed-metadata", "--embed-chapters"}},
      {"a clip between two times",
       no_change,
       with_section("1:30", "2:00"),
       {},
       {},
       {"--download-sections", "*90-120", "--force-keyframes-at-cuts"}},
      {"a clip from a start to the end",
       no_change,
       with_section("00:01:30", {}),
       {},
       {},
       {"--download-sections", "*90-inf", "--force-keyframes-at-cuts"}},
      {"a clip from the beginning",
       no_change,
       with_section({}, "45.5"),
       {},
       {},
       {"--download-sections", "*0-45.5", "--force-keyframes-at-cuts"}},
      {"a section without times is the whole video", no_change, with_section({}, {}), {}, {}, {}},
      {"everything at once, in order",
       [](YtdlpSettings& s) {
         s.proxy = "http://p:8080";
         s.rate_limit = "500K";
         s.sponsorblock = {SponsorBlockMode::Remove, {"sponsor", "selfpromo"}};
         s.embed_metadata = true;
       },
       [] {
         auto choices = with_subtitles(kMp4, {{"en"}, false, false});
         choices.section = ClipSection{"10", "20"};
         return choices;
       }(),
       {CookieSource::File, "firefox", "", "/c.txt"},
       {},
       {"--cookies", "/c.txt", "--proxy", "http://p:8080", "--limit-rate", "500K", "--write-subs",
        "--sub-langs", "en", "--convert-subs", "srt", "--sponsorblock-remove", "sponsor,selfpromo",
        "--embed-metadata", "--embed-thumbnail", "--embed-chapters", "--download-sections",
        "*10-20", "--force-keyframes-at-cuts"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    YtdlpSettings settings;
    settings.embed_metadata = false;
    c.set(settings);
    auto args = access_arguments(c.cookies, settings.proxy);
    std::ranges::move(download_option_arguments(settings, c.choices, c.sponsorblock_api),
                      std::back_inserter(args));
    EXPECT_THAT(args, ElementsAreArray(c.expected));
  }
}

// The template's fields share the name's room; its extension is left whole.
TEST(YtdlpArguments, TheDownloadPutsThemBeforeItsLastArgumentAndNamesFilesByTheTemplate) {
  DownloadSettings settings;
  settings.ytdlp.filename_template = "%(uploader)s/%(title)s.%(ext)s";
  settings.ytdlp.rate_limit = "1M";
  settings.ytdlp.embed_metadata = false;
  const auto args = download_arguments({"/b/yt-dlp", "/b/quickjs", "/b/ffmpeg"}, "https://v/1",
                                       {true, "best", "/v\\", "mp3", {}, {}}, settings,
                                       {"--proxy", "http://p:1"}, platform::linux_profile());
  EXPECT_THAT(
      std::vector(args.begin() + 4, args.end()),
      ElementsAre("https://v/1", "-o", "/v/%(uploader).95B/%(title).95B.%(ext)s",
                  "--parse-metadata", "%(uploader)S:(?s)(?P<uploader>.+)", "--parse-metadata",
                  "%(title)S:(?s)(?P<title>.+)", "--replace-in-metadata", "uploader,title",
                  R"(^\.(?=\.*$))", "_", "-x", "--audio-format", "mp3", "--proxy", "http://p:1",
                  "--limit-rate", "1M", "--socket-timeout", "20", "--retries", "5",
                  "--fragment-retries", "5", "--newline"));
}

// The rows the Download page's tests read as well, so both sides refuse alike.
Json clip_cases() {
  auto parsed = parse_json(testing::read_text(VIDLARK_CLIP_CASES_FILE));
  EXPECT_TRUE(parsed) << VIDLARK_CLIP_CASES_FILE;
  return parsed ? *parsed : Json::object();
}

std::optional<std::string> typed(const Json& row, const char* key) {
  const auto& text = row.at(key).get_ref<const std::string&>();
  return text.empty() ? std::nullopt : std::optional(text);
}

TEST(ClipTime, ReadsHoursMinutesAndSecondsOrPlainSeconds) {
  const Json cases = clip_cases();
  ASSERT_FALSE(cases.value("times", Json::array()).empty());
  for (const auto& row : cases.at("times")) {
    const auto expected =
        row.at("seconds").is_null() ? std::nullopt : std::optional(row.at("seconds").get<double>());
    EXPECT_EQ(parse_clip_time(row.at("text").get<std::string>()), expected) << row.dump();
  }
}

TEST(ClipTime, ASectionIsCheckedBeforeTheDownload) {
  const Json cases = clip_cases();
  ASSERT_FALSE(cases.value("clips", Json::array()).empty());
  for (const auto& row : cases.at("clips")) {
    const ClipSection section{typed(row, "start"), typed(row, "end")};
    const auto duration = row.at("duration").is_null()
                              ? std::nullopt
                              : std::optional(row.at("duration").get<double>());
    const auto checked = check_clip_section(section, duration);
    EXPECT_EQ(checked ? "" : checked.error().message(), row.at("refusal").get<std::string>())
        << row.dump();
  }
}

TEST(DownloadChoices, SubtitlesQualityAndFormatMustBeOnesThePagesOffer) {
  EXPECT_EQ(check_subtitle_options({{}, false, false}).error().message(), "请至少选择一种字幕语言");
  EXPECT_EQ(check_subtitle_options({{"en", "all,-live_chat"}, false, false}).error().message(),
            "字幕语言代码 “all,-live_chat” 无效");
  struct Case {
    bool audio_only;
    const char* quality;
    const char* format;
    const char* refusal;
  };
  const Case cases[] = {
      {false, "best", "original", ""},
      {false, "2160", "mkv", ""},
      {false, "360", "avi", ""},
      {true, "best", "flac", ""},
      // Audio takes no picture height, so whatever the page kept from video mode is ignored.
      {true, "1080", "mp3", ""},
      {true, "Best", "original", ""},
      {false, "Best", "mp4", "画质 “Best” 无效：应为 best 或画面高度，例如 1080"},
      {false, "1080]+bestaudio", "mp4",
       "画质 “1080]+bestaudio” 无效：应为 best 或画面高度，例如 1080"},
      {false, "0720", "mp4", "画质 “0720” 无效：应为 best 或画面高度，例如 1080"},
      {false, "", "mp4", "画质 “” 无效：应为 best 或画面高度，例如 1080"},
      {false, "1080", "mp3", "视频格式 “mp3” 无效：可选 original、mp4、webm、mkv、flv、avi"},
      {false, "1080", "MP4", "视频格式 “MP4” 无效：可选 original、mp4、webm、mkv、flv、avi"},
      {true, "best", "mp4",
       "音频格式 “mp4” 无效：可选 original、mp3、m4a、aac、opus、wav、vorbis、flac"},
      {true, "best", "", "音频格式 “” 无效：可选 original、mp3、m4a、aac、opus、wav、vorbis、flac"},
  };
  for (const auto& [audio_only, quality, format, refusal] : cases) {
    const auto checked = check_format_choice(audio_only, quality, format);
    EXPECT_EQ(checked ? "" : checked.error().message(), refusal) << quality << " " << format;
  }
}

TEST(ClipTime, AnOpenEndIsTheVideosEndWhenItsLengthIsKnown) {
  EXPECT_EQ(with_known_end({"1:30", {}}, 212.0), (ClipSection{"1:30", "213"}));
  EXPECT_EQ(with_known_end({"1:30", {}}, 211.4), (ClipSection{"1:30", "213"}));
  EXPECT_EQ(with_known_end({"1:30", {}}, {}), (ClipSection{"1:30", {}}));
  EXPECT_EQ(with_known_end({"1:30", "2:00"}, 212.0), (ClipSection{"1:30", "2:00"}));
  // No start and no end is no clip at all.
  EXPECT_EQ(with_known_end({}, 212.0), ClipSection{});
}

TEST(SignIn, YtdlpsWordsForASignedInVideo) {
  const std::pair<const char*, bool> cases[] = {
      {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate", true},
      {"ERROR: [youtube] abc: Sign in to confirm you’re not a bot", true},
      {"ERROR: [site] 12: This video is only available for registered users. login required", true},
      {"ERROR: [youtube] abc: Join this channel to get access to members-only content", true},
      {"ERROR: [site] abc: This video is age-restricted", true},
      {"ERROR: Login Required", true},
      {"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found", false},
      {"", false},
  };
  for (const auto& [text, needed] : cases) {
    EXPECT_EQ(needs_sign_in(text), needed) << text;
    EXPECT_EQ(failure_hint(text), needed ? std::optional(kSignInHint) : std::nullopt) << text;
  }
  EXPECT_EQ(failure_hint("ERROR: Postprocessing: Unable to determine video duration: ffprobe not "
                         "found. Please install or provide the path using --ffmpeg-location"),
            "缺少 ffprobe：请在设置中更新 FFmpeg");
}

TEST(Redaction, CookieHeadersAndQuotedCookieFileLinesAreHidden) {
  const Redactor redactor;
  const std::pair<const char*, const char*> cases[] = {
      {"Cookie: SID=abc; HSID=def", "Cookie: [已隐藏]"},
      {"send: b'GET / HTTP/1.1\\r\\nHost: v.test\\r\\nCookie: SID=abc\\r\\nAccept: */*\\r\\n'",
       "send: b'GET / HTTP/1.1\\r\\nHost: v.test\\r\\nCookie: [已隐藏]\\r\\nAccept: */*\\r\\n'"},
      {"header: Set-Cookie: token=xyz; Path=/; HttpOnly", "header: Set-Cookie: [已隐藏]"},
      {"[debug] headers {'Cookie': 'SID=abc', 'Accept': '*/*'}",
       "[debug] headers {'Cookie': '[已隐藏]', 'Accept': '*/*'}"},
      {"cookie:a=b; c=d", "cookie:[已隐藏]"},
      {"WARNING: skipping cookie file entry due to invalid length 3: 'a\\tb\\tsecret\\n'",
       "WARNING: skipping cookie file entry due to invalid length 3: [已隐藏]"},
      {"http.cookiejar.LoadError: invalid Netscape format cookies file '/c.txt': 'x\\ty'",
       "http.cookiejar.LoadError: invalid Netscape format cookies file '/c.txt': [已隐藏]"},
      {"[Cookies] Extracting cookies from firefox", "[Cookies] Extracting cookies from firefox"},
      {"Extracted 12 cookies from firefox", "Extracted 12 cookies from firefox"},
      {"Cookie:", "Cookie:"},
      // A failure's whole output: only the quoted line goes, the error after it stays.
      {"WARNING: skipping cookie file entry due to invalid length 3: 'a\\tsecret\\n'\n"
       "WARNING: Skipping cookie file entry due to invalid length 2: 'b\\tother\\n'\r\n"
       "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found",
       "WARNING: skipping cookie file entry due to invalid length 3: [已隐藏]\n"
       "WARNING: Skipping cookie file entry due to invalid length 2: [已隐藏]\r\n"
       "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found"},
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(redactor.apply(line), shown) << line;
}

TEST(Redaction, TheCookiesFilesLinesAndValuesAndAProxyPasswordAreHidden) {
  Redactor redactor;
  redactor.add_cookies_file(
      "# Netscape HTTP Cookie File\n"
      ".v.test\tTRUE\t/\tFALSE\t0\tSID\tsecret-sid-1\r\n"
      "#HttpOnly_.v.test\tTRUE\t/\tTRUE\t0\ttok\ttoken\\9\n"
      "\n"
      ".v.test\tTRUE\t/\tFALSE\t0\tlang\ten\n"
      "broken line without tabs\n");
  redactor.add_secret("user:hunter22");
  const std::pair<const char*, const char*> cases[] = {
      {"[debug] sid secret-sid-1 sent", "[debug] sid [已隐藏] sent"},
      {"echo .v.test\tTRUE\t/\tFALSE\t0\tSID\tsecret-sid-1", "echo [已隐藏]"},
      {"'#HttpOnly_.v.test\\tTRUE\\t/\\tTRUE\\t0\\ttok\\ttoken\\\\9\\n'", "'[已隐藏]\\n'"},
      {"value token\\9 again", "value [已隐藏] again"},
      {"bad: broken line without tabs", "bad: [已隐藏]"},
      {"[debug] Proxy map: {'all': 'http://user:hunter22@p:8080'}",
       "[debug] Proxy map: {'all': 'http://[已隐藏]@p:8080'}"},
      // Values this short hold no secret, and hiding them would blot out the log.
      {"lang en", "lang en"},
      {"# Netscape HTTP Cookie File", "# Netscape HTTP Cookie File"},
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(redactor.apply(line), shown) << line;
}

}  // namespace
}  // namespace vidlark::downloader

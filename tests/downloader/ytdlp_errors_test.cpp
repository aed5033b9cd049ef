#include "downloader/ytdlp_errors.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "downloader/codes.hpp"
#include "downloader/events.hpp"
#include "downloader/metadata.hpp"
#include "downloader/ytdlp_options.hpp"
#include "storage/codes.hpp"
#include "storage/records.hpp"
#include "storage/store.hpp"
#include "storage/ytdlp_settings.hpp"
#include "support/temp_profile.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

void PrintTo(const YtdlpFailure& failure, std::ostream* out) {
  *out << failure.code << " {";
  for (const auto& [name, value] : failure.params) *out << " " << name << "=" << value;
  *out << " } " << failure.detail;
}

namespace {

struct LineCase {
  const char* line;
  const char* code;
  ErrorParams params = {};
};

// The lines marked "local" are what Debian's yt-dlp printed against a server on 127.0.0.1
// (or a folder of the named kind); the others are the sites' and Windows' well-known words,
// which cannot be made to appear here.
const LineCase kLines[] = {
    // local: a page that answers 404, 410, 403, 429
    {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by "
     "<HTTPError 404: 'Not Found'>); please report this issue on  "
     "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
     "Confirm you are on the latest version using  yt-dlp -U",
     "ytdlp.not_found",
     {{"status", "404"}}},
    {"ERROR: [generic] None: Unable to download webpage: HTTP Error 410: Gone (caused by "
     "<HTTPError 410: 'Gone'>); please report this issue on  "
     "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
     "Confirm you are on the latest version using  yt-dlp -U",
     "ytdlp.not_found",
     {{"status", "410"}}},
    {"ERROR: [generic] None: Unable to download webpage: HTTP Error 403: Forbidden (caused by "
     "<HTTPError 403: 'Forbidden'>); please report this issue on  "
     "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
     "Confirm you are on the latest version using  yt-dlp -U",
     "ytdlp.forbidden"},
    {"ERROR: [generic] None: Unable to download webpage: HTTP Error 429: Too Many Requests "
     "(caused by <HTTPError 429: 'Too Many Requests'>); please report this issue on  "
     "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
     "Confirm you are on the latest version using  yt-dlp -U",
     "ytdlp.too_many_requests"},
    // local: the media file itself answers 403, 404, 429
    {"ERROR: unable to download video data: HTTP Error 403: Forbidden", "ytdlp.forbidden"},
    {"ERROR: unable to download video data: HTTP Error 404: Not Found",
     "ytdlp.not_found",
     {{"status", "404"}}},
    {"ERROR: unable to download video data: HTTP Error 429: Too Many Requests",
     "ytdlp.too_many_requests"},
    // local: a port nobody listens on, a server that never answers
    {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection "
     "refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))",
     "ytdlp.connection_refused"},
    {"ERROR: [generic] None: Unable to download webpage: timed out (caused by "
     "TimeoutError('timed out')); please report this issue on  "
     "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
     "Confirm you are on the latest version using  yt-dlp -U",
     "ytdlp.timed_out"},
    // local: a page without a video, a format the video does not have
    {"ERROR: Unsupported URL: http://127.0.0.1:8765/page", "ytdlp.unsupported_url"},
    {"ERROR: [generic] v: Requested format is not available. Use --list-formats for a list of "
     "available formats",
     "ytdlp.format_unavailable"},
    // local: a full file system, a folder of another user, a file where the folder should be,
    // a name past the system's limit
    {"ERROR: unable to write data: [Errno 28] No space left on device", "ytdlp.disk_full"},
    {"ERROR: unable to open for writing: [Errno 13] Permission denied: '/tmp/ytl/ro/v.mp4.part'",
     "ytdlp.folder_not_writable"},
    {"ERROR: unable to create directory [Errno 20] Not a directory: '/tmp/ytl/v.mp4/x'",
     "ytdlp.folder_not_writable"},
    {"ERROR: unable to open for writing: [Errno 36] File name too long: "
     "'/tmp/ytl/out/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.mp4.part'",
     "ytdlp.file_name_too_long"},
    // local: no FFmpeg where it was said to be, a file FFmpeg cannot read
    {"ERROR: Postprocessing: ffprobe and ffmpeg not found. Please install or provide the path "
     "using --ffmpeg-location",
     "ytdlp.ffmpeg_missing"},
    {"ERROR: Postprocessing: WARNING: unable to obtain file audio codec with ffprobe",
     "ytdlp.postprocessing_failed"},
    // the sites' own words
    {"ERROR: [youtube] dQw4w9WgXcQ: Private video. Sign in if you've been granted access to this "
     "video",
     "ytdlp.private_video"},
    {"ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm your age. This video may be inappropriate "
     "for some users.",
     "ytdlp.sign_in_required"},
    {"ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you’re not a bot. Use "
     "--cookies-from-browser or --cookies for the authentication.",
     "ytdlp.sign_in_required"},
    {"ERROR: [youtube] dQw4w9WgXcQ: Video unavailable. The uploader has not made this video "
     "available in your country",
     "ytdlp.geo_restricted"},
    {"ERROR: [niconico] sm9: The video is not available from your location due to geo "
     "restriction. You might want to use a VPN or a proxy server (with --proxy)",
     "ytdlp.geo_restricted"},
    {"ERROR: [youtube] dQw4w9WgXcQ: Video unavailable. This video has been removed by the "
     "uploader",
     "ytdlp.unavailable"},
    {"ERROR: [youtube] dQw4w9WgXcQ: Unable to extract uploader id; please report this issue on  "
     "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
     "Confirm you are on the latest version using  yt-dlp -U",
     "ytdlp.site_changed"},
    {"ERROR: [youtube] dQw4w9WgXcQ: nsig extraction failed: You may experience throttling for "
     "some formats",
     "ytdlp.site_changed"},
    // Windows' words for the same faults
    {"ERROR: [generic] None: Unable to download webpage: <urlopen error [WinError 10061] No "
     "connection could be made because the target machine actively refused it>",
     "ytdlp.connection_refused"},
    {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 11001] "
     "getaddrinfo failed>",
     "ytdlp.network_unreachable"},
    {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 101] Network is "
     "unreachable>",
     "ytdlp.network_unreachable"},
    {"ERROR: unable to open for writing: [Errno 2] No such file or directory: 'C:\\\\x.part' "
     "[WinError 206] The filename or extension is too long",
     "ytdlp.file_name_too_long"},
    // nothing the table knows
    {"ERROR: [generic] None: Unable to download webpage: HTTP Error 500: Internal Server Error",
     "ytdlp.unknown"},
};

TEST(YtdlpErrors, EachLineOfYtdlpGetsItsCode) {
  for (const auto& [line, code, params] : kLines) {
    const auto failure = classify_ytdlp_error(line);
    EXPECT_EQ(failure.code, code) << line;
    EXPECT_EQ(failure.params, params) << line;
  }
}

TEST(YtdlpErrors, EveryCodeOfTheTableIsReachedByARealLine) {
  std::set<std::string> reached;
  for (const auto& row : kLines) reached.insert(row.code);
  for (const auto code : ytdlp_error_codes())
    EXPECT_TRUE(reached.contains(std::string(code))) << code;
}

TEST(YtdlpErrors, TheDetailDropsTheAdviceToReportOrUpdate) {
  const auto failure = classify_ytdlp_error(kLines[0].line);
  EXPECT_EQ(failure.detail,
            "[generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by "
            "<HTTPError 404: 'Not Found'>)");
  for (const auto& row : kLines) {
    const auto detail = classify_ytdlp_error(row.line).detail;
    EXPECT_EQ(detail.find("report this issue"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("yt-dlp -U"), std::string::npos) << detail;
  }
}

TEST(YtdlpErrors, AFailedRunIsJudgedByItsLastErrorLine) {
  // What a download that could not write printed, retries first.
  const auto failure = ytdlp_failure(
      "[download] Unable to open file: [Errno 13] Permission denied: '/x/v.mp4.part'. Retrying "
      "(1/3)...\n"
      "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found\n"
      "ERROR: unable to write data: [Errno 28] No space left on device\n"
      "\n");
  EXPECT_EQ(failure, (YtdlpFailure{"ytdlp.disk_full",
                                   {},
                                   "unable to write data: [Errno 28] No space left on device"}));
}

TEST(YtdlpErrors, ARunWithoutAnErrorLineIsUnknownWithItsLastLine) {
  EXPECT_EQ(ytdlp_failure("Traceback (most recent call last):\n  KeyError: 'id'\n\n"),
            (YtdlpFailure{"ytdlp.unknown", {}, "KeyError: 'id'"}));
  EXPECT_EQ(ytdlp_failure(""), (YtdlpFailure{"ytdlp.unknown", {}, ""}));
}

// The pages word each code from protocol.json's list: a code sent but not declared would reach
// them as an unknown one, a declared code nothing sends is a sentence no one reads.
TEST(YtdlpErrors, TheDeclaredCodesAreTheOnesTheBackendSends) {
  auto protocol = parse_json(testing::read_text(VIDLARK_PROTOCOL_FILE));
  ASSERT_TRUE(protocol) << protocol.error().message();
  std::map<std::string, std::set<std::string>> declared;
  for (const auto& [code, params] : protocol->at("errorCodes").at("codes").items()) {
    // The tools' and the subscriptions' codes are held against their own tables.
    if (code.starts_with("tools.") || code.starts_with("follow.")) continue;
    auto& names = declared[code];
    for (const auto& name : params) names.insert(name.get<std::string>());
  }
  std::map<std::string, std::set<std::string>> sent;
  for (const auto& list : {downloader_codes(), storage::storage_codes()}) {
    for (const auto& [code, params] : list) {
      EXPECT_FALSE(sent.contains(std::string(code))) << code << " is listed twice";
      auto& names = sent[std::string(code)];
      for (const auto name : params)
        if (!name.empty()) names.insert(std::string(name));
    }
  }
  for (const auto code : ytdlp_error_codes()) sent[std::string(code)];
  for (const auto& row : kLines) {
    for (const auto& [name, value] : row.params) sent[row.code].insert(name);
  }
  EXPECT_EQ(declared, sent);
}

// A refusal keeps its Chinese text for the command line and carries its code with the values
// its sentence names, under the names protocol.json declares for it.
TEST(YtdlpErrors, RefusalsCarryTheirDeclaredCodeWithItsParams) {
  auto protocol = parse_json(testing::read_text(VIDLARK_PROTOCOL_FILE));
  ASSERT_TRUE(protocol) << protocol.error().message();
  const Json& declared = protocol->at("errorCodes").at("codes");
  const auto with = [](const char* members) {
    Json record = storage::to_json(storage::default_settings());
    record.update(Json::parse(members));
    return record;
  };
  const auto settings = [&](const char* members) {
    return storage::check_settings_values(with(members));
  };
  struct Case {
    const char* name;
    Status refusal;
    const char* code;
    ErrorParams params;
  };
  const Case cases[] = {
      {"a template part",
       storage::check_filename_template("%(id)s.%(ext)s"),
       "settings.template_part_unusable",
       {{"part", "%(id)s"}}},
      {"a template leaving the folder",
       storage::check_filename_template("../x.%(ext)s"),
       "settings.template_leaves_folder",
       {}},
      {"a proxy", storage::check_proxy("ftp://h"), "settings.proxy_invalid", {}},
      {"a rate", storage::check_rate_limit("9999999999G"), "settings.rate_too_large", {}},
      {"a browser",
       settings(R"({"cookies": {"source": "browser", "browser": "lynx"}})"),
       "settings.cookie_browser_unsupported",
       {{"browser", "lynx"}}},
      {"a category",
       settings(R"({"sponsorblock": {"mode": "mark", "categories": ["x"]}})"),
       "settings.sponsorblock_category_unknown",
       {{"category", "x"}}},
      {"a limit",
       settings(R"({"max_concurrent_downloads": 11})"),
       "settings.concurrent_invalid",
       {}},
      {"a kind",
       storage::check_settings_members(with(R"({"theme": 1})")),
       "settings.theme_invalid",
       {}},
      {"an address",
       check_address("file:///etc/passwd"),
       "address.not_web",
       {{"url", "file:///etc/passwd"}}},
      {"an option-like address", check_address("-x"), "address.starts_with_dash", {{"url", "-x"}}},
      {"a clip start",
       check_clip_section({"5:00", std::nullopt}, 60.0),
       "download.clip_start_beyond_length",
       {{"duration", "1:00"}}},
      {"a clip time",
       check_clip_section({"1:x", std::nullopt}),
       "download.clip_time_invalid",
       {{"time", "1:x"}}},
      {"an audio format",
       check_format_choice(true, "best", "mp4"),
       "download.audio_format_invalid",
       {{"format", "mp4"}, {"formats", "original、mp3、m4a、aac、opus、wav、vorbis、flac"}}},
      {"a subtitle language",
       check_subtitle_options({{"e n"}}),
       "download.subtitle_language_invalid",
       {{"language", "e n"}}},
  };
  for (const auto& [name, refusal, code, params] : cases) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error().code(), code);
    EXPECT_EQ(refusal.error().params(), params);
    ASSERT_TRUE(declared.contains(code));
    std::set<std::string> names, sent;
    for (const auto& each : declared.at(code)) names.insert(each.get<std::string>());
    for (const auto& [each, value] : params) sent.insert(each);
    EXPECT_EQ(names, sent);
    EXPECT_FALSE(refusal.error().message().empty());
  }
}

}  // namespace
}  // namespace vidlark::downloader

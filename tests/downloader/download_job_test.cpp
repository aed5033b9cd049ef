#include "downloader/download_job.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <condition_variable>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include "downloader/events.hpp"
#include "fake_ytdlp.hpp"
#include "platform/process.hpp"
#include "platform/profile.hpp"
#include "storage/store.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"
#include "support/waits.hpp"
#include "util/paths.hpp"

namespace vidlark::downloader {
namespace {

using platform::Stream;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::events_named;
using testing::install_fake_ytdlp;
using testing::recorded_ytdlp_args;

constexpr const char* kSafeTitle = "%(title)S:(?s)(?P<title>.+)";
constexpr const char* kOnlyDots = R"(^\.(?=\.*$))";

struct ArgumentsCase {
  const char* name;
  DownloadOptions options;
  std::vector<std::string> after_address;
};

class DownloadArguments : public ::testing::TestWithParam<ArgumentsCase> {};

// The options alone: settings that add nothing (no embedded metadata, the default name).
DownloadSettings plain_settings() {
  DownloadSettings settings;
  settings.ytdlp.embed_metadata = false;
  return settings;
}

TEST_P(DownloadArguments, FollowTheOptions) {
  const auto& c = GetParam();
  const ToolPaths tools{"/bin/yt-dlp", "/bin/quickjs", "/bin/ffmpeg"};
  auto args = download_arguments(tools, "https://v/1", c.options, plain_settings(), {},
                                 platform::linux_profile());
  ASSERT_GE(args.size(), 5u);
  EXPECT_THAT(std::vector(args.begin(), args.begin() + 5),
              ElementsAre("--js-runtimes", "quickjs:/bin/quickjs", "--ffmpeg-location",
                          "/bin/ffmpeg", "https://v/1"));
  EXPECT_THAT(std::vector(args.begin() + 5, args.end()), ElementsAreArray(c.after_address));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadArguments,
    ::testing::Values(
        ArgumentsCase{
            "TrailingBackslashesRemoved",
            {false, "best", "D:\\Videos\\\\", "original"},
            {"-o", "D:\\Videos/%(title).191B.%(ext)s", "--parse-metadata", kSafeTitle,
             "--replace-in-metadata", "title", kOnlyDots, "_", "-f", "bestvideo+bestaudio/best",
             "--socket-timeout", "20", "--retries", "5", "--fragment-retries", "5", "--newline"}},
        ArgumentsCase{"HeightLimitAndContainer",
                      {false, "1080", "/v", "mp4"},
                      {"-o", "/v/%(title).191B.%(ext)s", "--parse-metadata", kSafeTitle,
                       "--replace-in-metadata", "title", kOnlyDots, "_", "-f",
                       "bestvideo[height<=1080]+bestaudio/best[height<=1080]/best",
                       "--merge-output-format", "mp4", "--socket-timeout", "20", "--retries", "5",
                       "--fragment-retries", "5", "--newline"}},
        ArgumentsCase{
            "CapitalBestIsAHeight",
            {false, "Best", "/v", "original"},
            {"-o", "/v/%(title).191B.%(ext)s", "--parse-metadata", kSafeTitle,
             "--replace-in-metadata", "title", kOnlyDots, "_", "-f",
             "bestvideo[height<=Best]+bestaudio/best[height<=Best]/best", "--socket-timeout", "20",
             "--retries", "5", "--fragment-retries", "5", "--newline"}},
        ArgumentsCase{
            "AudioWithFormat",
            {true, "1080", "/v", "mp3"},
            {"-o", "/v/%(title).191B.%(ext)s", "--parse-metadata", kSafeTitle,
             "--replace-in-metadata", "title", kOnlyDots, "_", "-x", "--audio-format", "mp3",
             "--socket-timeout", "20", "--retries", "5", "--fragment-retries", "5", "--newline"}},
        ArgumentsCase{"AudioOriginal",
                      {true, "best", "/v", "original"},
                      {"-o", "/v/%(title).191B.%(ext)s", "--parse-metadata", kSafeTitle,
                       "--replace-in-metadata", "title", kOnlyDots, "_", "-x", "--socket-timeout",
                       "20", "--retries", "5", "--fragment-retries", "5", "--newline"}},
        ArgumentsCase{
            "TrailingSlashKept",
            {false, "best", "D:/Videos/", "original"},
            {"-o", "D:/Videos//%(title).191B.%(ext)s", "--parse-metadata", kSafeTitle,
             "--replace-in-metadata", "title", kOnlyDots, "_", "-f", "bestvideo+bestaudio/best",
             "--socket-timeout", "20", "--retries", "5", "--fragment-retries", "5", "--newline"}},
        ArgumentsCase{
            "EmptyFolder",
            {false, "best", "", "original"},
            {"-o", "/%(title).191B.%(ext)s", "--parse-metadata", kSafeTitle,
             "--replace-in-metadata", "title", kOnlyDots, "_", "-f", "bestvideo+bestaudio/best",
             "--socket-timeout", "20", "--retries", "5", "--fragment-retries", "5", "--newline"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLogMessage, JoinsWithSingleSpacesUnquoted) {
  EXPECT_EQ(command_log_message("/b/yt-dlp", {"-o", "/a b/%(title)s.%(ext)s"}),
            "正在执行命令: /b/yt-dlp -o /a b/%(title)s.%(ext)s");
}

struct ProgressCase {
  const char* line;
  std::optional<ProgressLine> expected;
};

TEST(ProgressLine, ReadsEverySpeedTimeAndSizeForm) {
  constexpr std::int64_t kMiB = 1 << 20;
  const auto progress = [](double percent, std::string speed, std::optional<std::int64_t> eta,
                           std::optional<std::int64_t> done, std::optional<std::int64_t> total) {
    return ProgressLine{true, percent, std::move(speed), eta, done, total};
  };
  const ProgressCase cases[] = {
      {"[download]  45.3% of 10.00MiB at 2.99MiB/s ETA 00:02",
       progress(45.3, "2.99MiB/s", 2, 4750049, 10 * kMiB)},
      {"[download]  40.0% of   10.00MiB at    2.99MiB/s ETA 00:02",
       progress(40, "2.99MiB/s", 2, 4194304, 10 * kMiB)},
      // An estimated total, and a fragment count behind it.
      {"[download]  45.3% of ~  10.00MiB at    2.99MiB/s ETA 00:02 (frag 5/20)",
       progress(45.3, "2.99MiB/s", 2, 4750049, 10 * kMiB)},
      {"[download]  12.5% of 1.50GiB at 512.00KiB/s ETA 01:02:03",
       progress(12.5, "512.00KiB/s", 3723, 201326592, 1610612736)},
      {"[download]   0.0% of   10.00MiB at  Unknown B/s ETA Unknown",
       progress(0, "", std::nullopt, 0, 10 * kMiB)},
      {"[download]  99.9% of  500.00B at    1.00B/s ETA --:--:--",
       progress(99.9, "1.00B/s", std::nullopt, 500, 500)},
      {"[download] 100% of   10.00MiB in 00:00:03 at 2.99MiB/s",
       progress(100, "2.99MiB/s", std::nullopt, 10 * kMiB, 10 * kMiB)},
      {"[download] 100% of 10.00MiB", progress(100, "", std::nullopt, 10 * kMiB, 10 * kMiB)},
      // No total: the bytes so far, or nothing but the speed.
      {"[download]    1.23MiB at    2.99MiB/s (00:00:05)",
       ProgressLine{true, std::nullopt, "2.99MiB/s", std::nullopt, 1289748, std::nullopt}},
      {"[download]    1.23MiB at  Unknown B/s",
       ProgressLine{true, std::nullopt, "", std::nullopt, 1289748, std::nullopt}},
      {"[download]    N/A% at  Unknown B/s ETA Unknown", ProgressLine{}},
      {"frag: [download]   7.% (frag 1/9)",
       progress(7, "", std::nullopt, std::nullopt, std::nullopt)},
      {"[download]\u3000\u00a012.5%", progress(12.5, "", std::nullopt, std::nullopt, std::nullopt)},
      // The progress form with a number nothing reads: dropped, not logged.
      {"[download] \u0664\u0665%", ProgressLine{.readable = false}},
      {"[download] 9999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999%",
       ProgressLine{.readable = false}},
      {"[download] Destination: 12.5% of it.mp4", std::nullopt},
      {"[download]45%", std::nullopt},
      {"[download] Got error: timed out. Retrying (1/5)...", std::nullopt},
      {"[youtube] abc: 45.3% of 10.00MiB", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_progress_line(c.line);
    EXPECT_EQ(parsed.has_value(), c.expected.has_value()) << c.line;
    if (parsed && c.expected) {
      EXPECT_EQ(parsed->readable, c.expected->readable) << c.line;
      EXPECT_EQ(parsed->percent.has_value(), c.expected->percent.has_value()) << c.line;
      if (parsed->percent && c.expected->percent) {
        EXPECT_DOUBLE_EQ(*parsed->percent, *c.expected->percent) << c.line;
      }
      EXPECT_EQ(parsed->speed, c.expected->speed) << c.line;
      EXPECT_EQ(parsed->eta_seconds, c.expected->eta_seconds) << c.line;
      EXPECT_EQ(parsed->downloaded_bytes, c.expected->downloaded_bytes) << c.line;
      EXPECT_EQ(parsed->total_bytes, c.expected->total_bytes) << c.line;
    }
  }
}

TEST(ProgressLine, TimesAndSizesOutsideYtdlpsFormsAreUnknown) {
  for (const char* eta : {"", "5", "1:2:3:4", "aa:bb", "00:-1", ":30", "550:9223372036854775807",
                          "153722867280912931:00"})
    EXPECT_EQ(parse_eta(eta), std::nullopt) << eta;
  EXPECT_EQ(parse_byte_size("1.00", "KB"), std::nullopt);
  EXPECT_EQ(parse_byte_size("1e400", "B"), std::nullopt);
  EXPECT_EQ(parse_byte_size("99999999.00", "YiB"), std::nullopt);
}

struct LineCase {
  Stream stream;
  std::string bytes;
  LineHandler::Outcome::Kind kind;
  std::string message;
  bool retrying = false;
  std::optional<WrittenFile> written = std::nullopt;
};

TEST(LineHandler, ClassifiesEachLine) {
  using Kind = LineHandler::Outcome::Kind;
  const LineCase cases[] = {
      {Stream::Out, "[download]  45.3% of 10.00MiB at 1.00MiB/s ETA 00:05", Kind::Progress, ""},
      {Stream::Out, "[download] " + std::string(400, '9') + "%", Kind::Nothing, ""},
      {Stream::Out, "[download] Destination: /v/a.mp4", Kind::Log,
       "[download] Destination: /v/a.mp4", false, WrittenFile{WrittenKind::Download, "/v/a.mp4"}},
      {Stream::Out, "[Merger] Merging formats into \"/v/a b.mkv\"", Kind::Log,
       "[Merger] Merging formats into \"/v/a b.mkv\"", false,
       WrittenFile{WrittenKind::Merge, "/v/a b.mkv"}},
      {Stream::Out, "[Merger] Merging formats into \"", Kind::Log,
       "[Merger] Merging formats into \""},
      {Stream::Out, "[download] Destination: Retrying (1/5).mp4", Kind::Log,
       "[download] Destination: Retrying (1/5).mp4", false,
       WrittenFile{WrittenKind::Download, "Retrying (1/5).mp4"}},
      {Stream::Out, "[download] Got error: The read operation timed out. Retrying (1/5)...",
       Kind::Log, "[download] Got error: The read operation timed out. Retrying (1/5)...", true},
      {Stream::Err, "WARNING: [download] Got error: HTTP Error 503. Retrying fragment 3 (2/5)...",
       Kind::Log, "WARNING: [download] Got error: HTTP Error 503. Retrying fragment 3 (2/5)...",
       true},
      {Stream::Out, "[download]45%", Kind::Log, "[download]45%"},
      {Stream::Out, "     ", Kind::Log, ""},
      {Stream::Out, "\u3000 caf\xE9 \t", Kind::Log, "caf\uFFFD"},
      {Stream::Err, "[download]  45.3% of 10.00MiB", Kind::Log, "[download]  45.3% of 10.00MiB"},
      {Stream::Err, "[download] Destination: /v/a.mp4", Kind::Log,
       "[download] Destination: /v/a.mp4"},
      {Stream::Err, " ERROR: boom ", Kind::Log, "ERROR: boom"},
  };
  testing::RecordingEvents events;
  LineHandler handler(events, "job");
  for (const auto& c : cases) {
    const auto outcome = handler.classify(c.stream, c.bytes);
    EXPECT_EQ(outcome.kind, c.kind) << c.bytes;
    EXPECT_EQ(outcome.message, c.message) << c.bytes;
    EXPECT_EQ(outcome.retrying, c.retrying) << c.bytes;
    EXPECT_EQ(outcome.written, c.written) << c.bytes;
    if (c.kind == Kind::Log) {
      EXPECT_STREQ(outcome.level, c.stream == Stream::Out ? "info" : "error") << c.bytes;
    }
  }
}

// Every line in which yt-dlp names a file is checked against the job's folder; a form
// missed here is one whose file could land anywhere.
TEST(WrittenFileIn, NamesTheFileOfEveryLineThatWritesOne) {
  using enum WrittenKind;
  const struct {
    const char* line;
    std::optional<WrittenFile> written;
  } cases[] = {
      {"[download] Destination: /v/a.mp4", WrittenFile{Download, "/v/a.mp4"}},
      {"[Merger] Merging formats into \"/v/a b.mkv\"", WrittenFile{Merge, "/v/a b.mkv"}},
      {"[ExtractAudio] Destination: /v/a.mp3", WrittenFile{Download, "/v/a.mp3"}},
      {"[ExtractAudio] Not converting audio /v/a; b.m4a; file is already in target format m4a",
       WrittenFile{Download, "/v/a; b.m4a"}},
      {"[VideoConvertor] Converting video from mp4 to mkv; Destination: /v/a.mkv",
       WrittenFile{Download, "/v/a.mkv"}},
      {"[info] Writing video subtitles to: /v/a.en.vtt", WrittenFile{Download, "/v/a.en.vtt"}},
      {"[info] Writing video thumbnail 3 to: /v/a.webp", WrittenFile{Download, "/v/a.webp"}},
      {"[download] /v/a.mp4 has already been downloaded", WrittenFile{Download, "/v/a.mp4"}},
      {"[download] The file has already been downloaded", std::nullopt},
      {"[download] Destination: ", std::nullopt},
      {"[download]  45.3% of 10.00MiB", std::nullopt},
      {"Destination: /v/a.mp4", std::nullopt},
      {"[info] Downloading video thumbnail 3 ...", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(written_file_in(c.line), c.written) << c.line;
}

TEST(NumberedName, TheNumberGoesAfterTheSharedStem) {
  const struct {
    const char* name;
    const char* stem;
    unsigned number;
    const char* numbered;
  } cases[] = {
      {"Trailer.mp4", "Trailer", 1, "Trailer.mp4"},
      {"Trailer.mp4", "Trailer", 2, "Trailer (2).mp4"},
      {"Trailer.en.srt", "Trailer", 3, "Trailer (3).en.srt"},
      {"Mr. Smith.mp4", "Mr. Smith", 2, "Mr. Smith (2).mp4"},
      {"cover.jpg", "Trailer", 2, "cover (2).jpg"},
      {"Trailerish.mp4", "Trailer", 2, "Trailerish (2).mp4"},
      {"noext", "noext", 2, "noext (2)"},
      {".hidden", "", 2, ".hidden (2)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numbered_name(c.name, c.stem, c.number), c.numbered) << c.name << " " << c.number;
}

TEST(LineHandler, LinesWithoutAPercentageKeepTheLastOne) {
  testing::RecordingEvents events;
  LineHandler handler(events, "job");
  handler.handle(Stream::Out, "[download]  45.3% of 10.00MiB at 2.99MiB/s ETA 00:02");
  handler.handle(Stream::Out, "[download] Got error: timed out. Retrying (1/5)...");
  handler.handle(Stream::Out, "[download]    1.23MiB at    2.99MiB/s (00:00:05)");
  const auto progress = events_named(events, kDownloadProgressEvent);
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[0].payload, (Json{{"id", "job"},
                                       {"progress", 45.3},
                                       {"speed", "2.99MiB/s"},
                                       {"status", "downloading"},
                                       {"eta_seconds", 2},
                                       {"downloaded_bytes", 4750049},
                                       {"total_bytes", 10485760}}));
  EXPECT_EQ(progress[1].payload,
            (Json{{"id", "job"}, {"progress", 45.3}, {"speed", nullptr}, {"status", "retrying"}}));
  EXPECT_EQ(progress[2].payload, (Json{{"id", "job"},
                                       {"progress", 45.3},
                                       {"speed", "2.99MiB/s"},
                                       {"status", "downloading"},
                                       {"downloaded_bytes", 1289748}}));
}

TEST(Payloads, MembersInOrder) {
  EXPECT_EQ(write_compact_json(to_json(ProgressPayload{"i", 100.0, "-", "finished"})),
            R"({"id":"i","progress":100.0,"speed":"-","status":"finished"})");
  EXPECT_EQ(write_compact_json(to_json(LogPayload{"i", "m", "info"})),
            R"({"id":"i","message":"m","level":"info"})");
}

// The profile's Downloads folder.
const DownloadOptions kVideoBest{false, "best", "", "original"};

Json start_args(const std::string& url, const DownloadOptions& options = kVideoBest) {
  return {{"url", url},
          {"options",
           {{"is_audio_only", options.is_audio_only},
            {"quality", options.quality},
            {"output_path", options.output_path},
            {"output_format", options.output_format},
            {"extra", 1}}},
          {"metadata",
           {{"id", "v"},
            {"title", "标题"},
            {"thumbnail", "data:image/jpeg;base64,"},
            {"selected", true}}}};
}

class StartDownload : public ::testing::Test {
 protected:
  testing::TempProfile profile;
  testing::CommandHarness harness;

  std::string start(const Json& args) {
    auto answer = harness.invoke("start_download", args);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? answer->get<std::string>() : "";
  }

  std::vector<Json> payloads(const char* event, const std::string& id) {
    std::vector<Json> matching;
    for (auto& e : events_named(harness.events, event)) {
      if (e.payload["id"] == id) matching.push_back(e.payload);
    }
    return matching;
  }

  std::vector<std::string> messages(const std::string& id, const char* level) {
    std::vector<std::string> matching;
    for (auto& p : payloads(kDownloadLogEvent, id)) {
      if (p["level"] == level) matching.push_back(p["message"]);
    }
    return matching;
  }

  std::vector<storage::HistoryItem> history() {
    auto items = storage::load_history();
    EXPECT_TRUE(items) << items.error().message();
    return items ? *items : std::vector<storage::HistoryItem>{};
  }
};

Json final_event(const std::string& id, bool finished) {
  return {{"id", id},
          {"progress", finished ? 100.0 : 0.0},
          {"speed", "-"},
          {"status", finished ? "finished" : "error"}};
}

// A failed job's last event says why, for the row.
Json failed_event(const std::string& id, const std::string& text, const std::string& code,
                  const Json& params, const std::string& detail) {
  Json event = final_event(id, false);
  event.update(Json{{"error", text}, {"code", code}, {"params", params}, {"detail", detail}});
  return event;
}

TEST_F(StartDownload, ReportsLinesProgressAndASuccessEntry) {
  install_fake_ytdlp(profile, {"out",
                               "[download] Destination: {out}/a.mp4\n"
                               "[download]  45.3% of 10.00MiB at 1.00MiB/s ETA 00:05\n"
                               "[download] 100% of 10.00MiB\n",
                               "err", "WARNING: late\n"});
  const auto before = Timestamp::now();
  // Kept as sent, the trailing backslash too (a folder's name may end in one on Linux).
  DownloadOptions options = kVideoBest;
  options.output_path = path_to_utf8(profile.root() / "out") + "\\";
  const std::string id = start(start_args("https://v/1", options));
  const std::string work = path_to_utf8(job_work_folder(id, options));
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

  const auto& names = platform::native_profile();
  const auto tool = [&](std::string_view name) { return path_to_utf8(profile.bin_dir() / name); };
  EXPECT_THAT(messages(id, "info"),
              ElementsAre("正在执行命令: " + tool(names.ytdlp_file) +
                              " --js-runtimes quickjs:" + tool(names.quickjs_file) +
                              " --ffmpeg-location " + tool(names.ffmpeg_file) + " https://v/1 -o " +
                              output_template(work) + " --parse-metadata " + kSafeTitle +
                              " --replace-in-metadata title " + kOnlyDots +
                              " _ -f bestvideo+bestaudio/best --encoding utf-8 --embed-metadata "
                              "--embed-chapters "
                              "--socket-timeout 20 --retries 5 "
                              "--fragment-retries 5 --newline",
                          "[download] Destination: " + work + "/a.mp4"));
  EXPECT_THAT(messages(id, "error"), ElementsAre("WARNING: late"));
  // The backend's own line carries the code a page words it by; yt-dlp's lines are its own.
  const auto lines = payloads(kDownloadLogEvent, id);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0]["code"], "download.running_command");
  EXPECT_EQ("正在执行命令: " + lines[0]["params"]["command"].get<std::string>(),
            lines[0]["message"]);
  EXPECT_FALSE(lines[1].contains("code"));
  EXPECT_EQ(recorded_ytdlp_args(profile).size(), 26u);
  const auto progress = payloads(kDownloadProgressEvent, id);
  EXPECT_THAT(
      progress,
      ElementsAre(
          Json{{"id", id}, {"progress", 0.0}, {"speed", nullptr}, {"status", "downloading"}},
          Json{{"id", id},
               {"progress", 45.3},
               {"speed", "1.00MiB/s"},
               {"status", "downloading"},
               {"eta_seconds", 5},
               {"downloaded_bytes", 4750049},
               {"total_bytes", 10485760}},
          Json{{"id", id},
               {"progress", 100.0},
               {"speed", nullptr},
               {"status", "downloading"},
               {"downloaded_bytes", 10485760},
               {"total_bytes", 10485760}},
          final_event(id, true)));

  const auto items = history();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, id);
  EXPECT_EQ(items[0].title, "标题");
  EXPECT_EQ(items[0].thumbnail, "data:image/jpeg;base64,");
  EXPECT_EQ(items[0].url, "https://v/1");
  EXPECT_EQ(items[0].output_path, options.output_path);
  EXPECT_EQ(items[0].status, "success");
  EXPECT_EQ(items[0].format, "original");
  EXPECT_GE(items[0].timestamp, before);
  EXPECT_LE(items[0].timestamp, Timestamp::now());
}

TEST_F(StartDownload, NonZeroExitEndsWithErrorAndAFailedEntry) {
  install_fake_ytdlp(profile, {"err",
                               "ERROR: unable to download video data: HTTP Error 404: Not Found\n"
                               "WARNING: [generic] Falling back on generic information extractor\n",
                               "exit", "3"});
  const std::string id = start(start_args("https://v/404", {true, "best", "/o", "mp3"}));
  EXPECT_THAT(messages(id, "error"),
              ElementsAre("ERROR: unable to download video data: HTTP Error 404: Not Found",
                          "WARNING: [generic] Falling back on generic information extractor"));
  // The row says why by its last error line, not by what yt-dlp printed after it.
  const std::string detail = "unable to download video data: HTTP Error 404: Not Found";
  EXPECT_EQ(
      payloads(kDownloadProgressEvent, id).back(),
      failed_event(id, "下载失败：" + detail, "ytdlp.not_found", {{"status", "404"}}, detail));
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].status, "failed");
  EXPECT_EQ(history()[0].format, "mp3");
}

TEST_F(StartDownload, AFailureThatNeedsASignInSaysHowToGiveOne) {
  install_fake_ytdlp(profile, {"err",
                               "ERROR: [youtube] abc: Sign in to confirm your age\n"
                               "ERROR: [youtube] abc: Sign in to confirm your age\n",
                               "exit", "1"});
  const std::string id = start(start_args("https://v/1"));
  EXPECT_THAT(messages(id, "error"),
              ElementsAre("ERROR: [youtube] abc: Sign in to confirm your age",
                          "ERROR: [youtube] abc: Sign in to confirm your age",
                          "此视频需要登录：请在设置中选择浏览器 Cookie"));
}

// The reasons are Linux's texts, and one case needs SIGCHLD.
TEST_F(StartDownload, AJobThatCannotRunYtdlpSaysWhyAndEndsInErrorLinuxOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux's error texts and SIGCHLD";
#else
  struct Case {
    const char* name;
    std::function<void(const testing::TempProfile&)> set_up;
    std::string reason;
    std::string line_code;
    std::string code;
    std::string detail;  // the system's words
  };
  const Case cases[] = {
      {"no tool folder",
       [](const auto& p) { testing::write_text(p.bin_dir(), "a file where the folder belongs"); },
       "无法获取工具目录：Not a directory (os error 20)", "download.tools_unavailable",
       "download.not_started", "Not a directory (os error 20)"},
      {"yt-dlp missing", [](const auto&) {},
       "无法启动 yt-dlp：No such file or directory (os error 2)", "download.ytdlp_not_started",
       "download.not_started", "No such file or directory (os error 2)"},
      {"waiting fails",
       [](const auto& p) {
         // Children of a process that ignores SIGCHLD are reaped by the system.
         install_fake_ytdlp(p, {"exit", "0"});
         signal(SIGCHLD, SIG_IGN);
       },
       "无法等待 yt-dlp 结束：No child processes (os error 10)", "download.ytdlp_not_awaited",
       "download.ytdlp_lost", "No child processes (os error 10)"},
  };
  for (const auto& c : cases) {
    testing::TempProfile fresh;
    testing::CommandHarness jobs;
    c.set_up(fresh);
    auto answer = jobs.invoke("start_download", start_args("https://v/1"));
    signal(SIGCHLD, SIG_DFL);
    ASSERT_TRUE(answer) << c.name;
    const std::string id = answer->get<std::string>();
    const auto events = jobs.events.events();
    ASSERT_GE(events.size(), 2u) << c.name;
    const auto& log = events[events.size() - 2];
    EXPECT_EQ(log.name, kDownloadLogEvent) << c.name;
    EXPECT_EQ(log.payload, (Json{{"id", id},
                                 {"message", c.reason},
                                 {"level", "error"},
                                 {"code", c.line_code},
                                 {"params", {{"reason", c.detail}}}}))
        << c.name;
    EXPECT_EQ(events.back().name, kDownloadProgressEvent) << c.name;
    EXPECT_EQ(events.back().payload, failed_event(id, c.reason, c.code, Json::object(), c.detail))
        << c.name;
    // The row's start, then its end.
    EXPECT_EQ(events_named(jobs.events, kDownloadProgressEvent).size(), 2u) << c.name;
    const auto items = storage::load_history();
    ASSERT_TRUE(items && items->size() == 1u) << c.name;
    EXPECT_EQ((*items)[0].status, "failed") << c.name;
  }
#endif
}

TEST_F(StartDownload, AHelperThatYtdlpLeavesHoldingThePipesDoesNotHoldTheJob) {
  const auto pid_file = profile.root() / "helper";
  install_fake_ytdlp(profile,
                     {"helper", "600000", path_to_utf8(pid_file), "out", "[download]  50.0%\n"});
  const std::string id = start(start_args("https://v/1"));
  const auto helper = testing::read_pid(pid_file);
  ASSERT_TRUE(helper);
#ifdef _WIN32
  // The job ended while the helper was to run for minutes; the tool's job object ends it.
  EXPECT_TRUE(testing::process_ends_soon(*helper)) << "the helper outlived its job";
#else
  EXPECT_TRUE(testing::process_still_exists(*helper));  // the job ended while the helper still ran
#endif
  testing::end_process(*helper);
  EXPECT_EQ(payloads(kDownloadProgressEvent, id).back(), final_event(id, true));
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].status, "success");
}

// Linux's Downloads folder comes from the XDG user dirs.
TEST_F(StartDownload, AnEmptyFolderMeansTheDownloadsFolderElseHomeLinuxOnly) {
  if (platform::native_profile().system_name == "Windows")
    GTEST_SKIP() << "the Downloads folder comes from the shell on Windows";
  install_fake_ytdlp(profile, {"exit", "0"});
  const DownloadOptions no_folder{false, "best", "", "original"};
  const auto template_of_last_run = [&] {
    const auto args = recorded_ytdlp_args(profile);
    const auto o = std::find(args.begin(), args.end(), "-o");
    return o != args.end() && o + 1 != args.end() ? *(o + 1) : std::string();
  };
  const auto work_in = [](const std::filesystem::path& folder, const std::string& id) {
    return (folder / (".vidlark-" + id)).string() + "/%(title).191B.%(ext)s";
  };
  const std::string first = start(start_args("https://v/1", no_folder));
  EXPECT_EQ(template_of_last_run(), work_in(profile.downloads(), first));

  std::filesystem::remove(profile.root() / "config" / "user-dirs.dirs");
  std::filesystem::remove_all(profile.downloads());
  const std::string second = start(start_args("https://v/2", no_folder));
  EXPECT_EQ(template_of_last_run(), work_in(profile.root() / "home", second));
  for (const auto& item : history()) EXPECT_EQ(item.output_path, "");
}

TEST(OutputFolder, FallsBackOnlyForAnEmptyFolder) {
  EXPECT_EQ(output_folder("D:\\Videos\\", "/d", "/h"), "D:\\Videos\\");
  EXPECT_EQ(output_folder(" ", "/d", "/h"), " ");
  EXPECT_EQ(output_folder("", "/d", "/h"), "/d");
  EXPECT_EQ(output_folder("", "", "/h"), "/h");
  EXPECT_EQ(output_folder("", "", ""), ".");
}

TEST_F(StartDownload, DrainsBothPipesWithoutBlocking) {
  // 100,000 standard-error lines are several pipe buffers: a reader that waited on
  // standard output alone would leave the fake blocked for ever.
  install_fake_ytdlp(profile, {"lines", "err", "100000", "out", "last\n", "err", "after-last\n"});
  const std::string id = start(start_args("https://v/1"));
  const auto errors = messages(id, "error");
  ASSERT_EQ(errors.size(), 100001u);
  EXPECT_EQ(errors.front(), "e0");
  EXPECT_EQ(errors[99999], "e99999");
  EXPECT_EQ(errors.back(), "after-last");
  EXPECT_EQ(messages(id, "info").back(), "last");
  EXPECT_EQ(payloads(kDownloadProgressEvent, id).back(), final_event(id, true));
}

TEST_F(StartDownload, CutsAnEndlessLineAtOneMebibyte) {
  install_fake_ytdlp(profile, {"fill", "out", "10485760", "a"});
  const std::string id = start(start_args("https://v/1"));
  const auto info = messages(id, "info");
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[1], std::string(1 << 20, 'a'));
  EXPECT_EQ(payloads(kDownloadProgressEvent, id).back(), final_event(id, true));
}

TEST_F(StartDownload, InvalidUtf8IsDecodedAndReadingGoesOn) {
  install_fake_ytdlp(profile, {"out", "bad \xFF\xFE bytes\n[download]  50%\nok\n"});
  const std::string id = start(start_args("https://v/1"));
  const auto info = messages(id, "info");
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[1], "bad \uFFFD\uFFFD bytes");
  EXPECT_EQ(info[2], "ok");
  EXPECT_EQ(payloads(kDownloadProgressEvent, id)[1]["progress"], 50.0);
}

TEST_F(StartDownload, ChildReadsTheNullDevice) {
  install_fake_ytdlp(profile, {"read-line"});
  const std::string id = start(start_args("https://v/1"));
  EXPECT_EQ(messages(id, "info").back(), "eof");
}

TEST_F(StartDownload, TwoJobsOnOneAddressAreIndependent) {
  install_fake_ytdlp(profile, {"pid"});
  const std::string first = start(start_args("https://v/same"));
  const std::string second = start(start_args("https://v/same"));
  EXPECT_NE(first, second);
  EXPECT_NE(messages(first, "info").back(), messages(second, "info").back());
  for (const auto& id : {first, second}) {
    EXPECT_EQ(payloads(kDownloadProgressEvent, id).back(), final_event(id, true));
  }
  const auto items = history();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ((std::set<std::string>{items[0].id, items[1].id}), (std::set{first, second}));
}

TEST_F(StartDownload, AnswersAtOnceAndReportsEachLineLive) {
  // The fake holds its exit until the test has seen its progress line.
  const auto gate = profile.root() / "gate";
  install_fake_ytdlp(profile, {"out", "[download]  12.5%\n", "wait-for", path_to_utf8(gate)});
  testing::RecordingEvents events;
  commands::AppContext context{harness.config, events, harness.tasks, harness.windows};
  std::promise<commands::Answer> answered;
  ASSERT_TRUE(commands::dispatch(context, "start_download", start_args("https://v/1"),
                                 [&](commands::Answer a) { answered.set_value(std::move(a)); }));
  auto answer = answered.get_future().get();
  ASSERT_TRUE(answer) << answer.error();
  const std::string id = *answer;
  EXPECT_TRUE(events.wait_for([&](const auto& e) {
    return e.name == kDownloadProgressEvent && e.payload["progress"] == 12.5 &&
           e.payload["id"] == id;
  }));
  std::ofstream(gate) << "go\n";  // opens the gate
  EXPECT_TRUE(events.wait_for([&](const auto& e) { return e.payload == final_event(id, true); }));
  harness.tasks.drain();
}

TEST_F(StartDownload, RefusesAnAddressThatLooksLikeAnOption) {
  install_fake_ytdlp(profile, {"exit", "0"});
  auto answer = harness.invoke("start_download", start_args("-o/etc/x"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "无效的地址（不能以 \"-\" 开头）: -o/etc/x");
  EXPECT_EQ(answer.error().code, "address.starts_with_dash");
  EXPECT_TRUE(harness.events.events().empty());
  EXPECT_FALSE(std::filesystem::exists(profile.root() / "ytdlp-args"));
  EXPECT_TRUE(history().empty());
}

TEST_F(StartDownload, AddressesOfNoWebPageAreRefusedBeforeAnyProcessStarts) {
  install_fake_ytdlp(profile, {"exit", "0"});
  const std::string addresses[] = {"file:///etc/passwd",
                                   "FILE:///C:/Windows/win.ini",
                                   "javascript:alert(1)",
                                   "data:text/html,<b>x</b>",
                                   "ftp://example.com/v.mp4",
                                   "example.com/watch?v=1",
                                   "//example.com/v",
                                   "http:/example.com/v",
                                   "https:///v",
                                   "https://user@/v",
                                   " https://example.com/v",
                                   "https://example.com/1\nhttps://example.com/2",
                                   ""};
  for (const auto& address : addresses) {
    const std::string refusal =
        "无效的地址（只支持带主机名的 http:// 或 https:// 网址）: " + address;
    auto analysed =
        harness.invoke("fetch_metadata", {{"url", address}, {"parseMixPlaylist", false}});
    auto started = harness.invoke("start_download", start_args(address));
    ASSERT_FALSE(analysed) << address;
    ASSERT_FALSE(started) << address;
    EXPECT_EQ(analysed.error(), refusal);
    EXPECT_EQ(started.error(), refusal);
    // The page words both from the code, with the address as it was sent.
    for (const auto* answer : {&analysed, &started}) {
      EXPECT_EQ(answer->error().code, "address.not_web");
      EXPECT_EQ(answer->error().params, (ErrorParams{{"url", address}}));
    }
  }
  harness.tasks.drain();
  EXPECT_TRUE(harness.events.events().empty());
  EXPECT_FALSE(std::filesystem::exists(profile.root() / "ytdlp-args"));
  EXPECT_TRUE(history().empty());
}

TEST_F(StartDownload, ChoicesThePageDoesNotOfferAreRefusedBeforeAnyProcessStarts) {
  install_fake_ytdlp(profile, {"exit", "0"});
  const auto with = [](std::function<void(Json&)> change) {
    Json args = start_args("https://v/1");
    change(args);
    return args;
  };
  const auto clip = [&](Json start, double duration) {
    return with([=](Json& args) {
      args["options"]["section"] = {{"start", start}, {"end", nullptr}};
      args["metadata"]["duration"] = duration;
    });
  };
  const std::string nines(400, '9');
  struct Case {
    Json args;
    std::string refusal;
    std::string code;  // what the page words it by
  };
  const Case cases[] = {
      {with([](Json& args) { args["options"]["quality"] = "1080]/worst"; }),
       "画质 “1080]/worst” 无效：应为 best 或画面高度，例如 1080", "download.quality_invalid"},
      {with([](Json& args) { args["options"]["output_format"] = "exe"; }),
       "视频格式 “exe” 无效：可选 original、mp4、webm、mkv、flv、avi",
       "download.video_format_invalid"},
      {clip("50", 40.0), "开始时间超出视频长度 0:40", "download.clip_start_beyond_length"},
      {clip(nines + ":00", 40.0), "片段时间 “" + nines + ":00” 过长：最多 999:59:59",
       "download.clip_time_too_long"},
  };
  for (const auto& [args, refusal, code] : cases) {
    auto started = harness.invoke("start_download", args);
    ASSERT_FALSE(started) << refusal;
    EXPECT_EQ(started.error(), refusal);
    EXPECT_EQ(started.error().code, code);
  }
  harness.tasks.drain();
  EXPECT_TRUE(harness.events.events().empty());
  EXPECT_FALSE(std::filesystem::exists(profile.root() / "ytdlp-args"));
  EXPECT_TRUE(history().empty());
}

TEST_F(StartDownload, AnUnreadableHistoryIsMovedAsideAndTheDownloadStillRecorded) {
  install_fake_ytdlp(profile, {"exit", "0"});
  const auto file = profile.data_dir() / "history.json";
  const std::string garbage = "\x8b\x1f\xff random bytes \x00\x01";
  testing::write_text(file, garbage);
  const std::string id = start(start_args("https://v/1"));
  const auto items = history();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, id);

  const auto moved = harness.invoke("get_set_aside_files");
  ASSERT_TRUE(moved && !moved->empty());
  const Json& entry = moved->back();
  EXPECT_EQ(entry["file"], "history.json");
  EXPECT_EQ(entry["reason"], "stream did not contain valid UTF-8");
  EXPECT_EQ(testing::read_text(entry["moved_to"].get<std::string>()), garbage);
  const std::string notice =
      "历史记录文件无法读取，已另存为 " + entry["moved_to"].get<std::string>();
  EXPECT_EQ(entry["message"], notice);
  EXPECT_EQ(messages("Storage", "error"), std::vector<std::string>{notice});
  EXPECT_TRUE(messages(id, "error").empty());  // nothing says the entry went unrecorded
}

TEST_F(StartDownload, InvalidRecordsAreArgumentErrors) {
  Json missing = start_args("u");
  missing["options"].erase("output_format");
  auto answer = harness.invoke("start_download", missing);
  ASSERT_FALSE(answer);
  EXPECT_THAT(answer.error(),
              ::testing::StartsWith("invalid args `options` for command `start_download`: "));
  Json wrong = start_args("u");
  wrong["metadata"]["duration"] = "212";
  answer = harness.invoke("start_download", wrong);
  ASSERT_FALSE(answer);
  EXPECT_THAT(answer.error(),
              ::testing::StartsWith("invalid args `metadata` for command `start_download`: "));
}

TEST_F(StartDownload, AnEntryThatCannotBeRecordedIsReportedAndTheFileKept) {
  install_fake_ytdlp(profile, {"exit", "0"});
  const auto file = profile.data_dir() / "history.json";
  std::filesystem::create_directories(file / "kept");
  const std::string id = start(start_args("https://v/1"));
  EXPECT_EQ(payloads(kDownloadProgressEvent, id).back(), final_event(id, true));
  EXPECT_THAT(messages(id, "error"),
              ElementsAre("本次下载未能记入历史记录：" +
                          testing::system_error_text("Is a directory", 21, 5)));
  EXPECT_TRUE(std::filesystem::exists(file / "kept"));
}

}  // namespace
}  // namespace vidlark::downloader

// The subscriptions' refusals and failures as codes the pages word: declared as they are sent,
// carried by the commands' answers, and kept with a subscription's last error.

#include "downloader/follow_errors.hpp"

#include <gtest/gtest.h>

#include "downloader/subscription_checker.hpp"
#include "downloader/subscriptions.hpp"
#include "support/declared_codes.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::downloader {
namespace {

TEST(FollowErrorCodes, TheDeclaredCodesAreTheOnesSubscriptionsSend) {
  const auto declared = testing::declared_codes("follow.");
  ASSERT_FALSE(declared.empty());
  EXPECT_EQ(declared,
            (testing::CodeParams(follow_error_codes().begin(), follow_error_codes().end())));
}

Json form() {
  return {{"url", "https://v.example/feed"},
          {"name", "频道"},
          {"options",
           {{"is_audio_only", false},
            {"quality", "best"},
            {"output_path", "/videos"},
            {"output_format", "mp4"}}},
          {"interval", "manual"},
          {"filters",
           {{"title_contains", ""},
            {"title_excludes", ""},
            {"min_seconds", nullptr},
            {"max_seconds", nullptr},
            {"published_after", ""},
            {"skip_live", false}}}};
}

TEST(FollowErrorCodes, TheCommandsRefuseWithTheirCodeBesideTheirWords) {
  testing::TempProfile profile;
  testing::CommandHarness harness;
  Json unknown_interval = form();
  unknown_interval["interval"] = "fortnightly";
  Json crossed = form();
  crossed["filters"]["min_seconds"] = 600;
  crossed["filters"]["max_seconds"] = 60;
  Json bad_date = form();
  bad_date["filters"]["published_after"] = "2026/12/01";
  struct Case {
    const char* command;
    Json args;
    const char* error;
    std::string_view code;
  };
  const Case cases[] = {
      {"add_subscription",
       {{"subscription", unknown_interval}},
       "未知的检查间隔",
       kUnknownIntervalCode},
      {"add_subscription",
       {{"subscription", crossed}},
       "最短时长不能大于最长时长",
       kDurationOrderCode},
      {"add_subscription",
       {{"subscription", bad_date}},
       "发布日期应为 YYYY-MM-DD 格式的有效日期",
       kPublishedDateCode},
      {"edit_subscription",
       {{"id", "gone"}, {"subscription", form()}},
       "没有这个订阅",
       kNoSuchSubscriptionCode},
      {"pause_subscription",
       {{"id", "gone"}, {"paused", true}},
       "没有这个订阅",
       kNoSuchSubscriptionCode},
      {"check_subscription", {{"id", "gone"}}, "没有这个订阅", kNoSuchSubscriptionCode},
  };
  for (const auto& c : cases) {
    const auto answer = harness.invoke(c.command, c.args);
    ASSERT_FALSE(answer) << c.command << " " << c.error;
    EXPECT_EQ(answer.error().text(), c.error);
    EXPECT_EQ(answer.error().code, c.code) << c.error;
    EXPECT_TRUE(answer.error().params.empty()) << c.error;
  }
}

// The file keeps the params as a list the record reader checks; the page gets them by name,
// and nothing of a code for an error without one (or a file of an earlier version).
TEST(FollowErrorCodes, ALastErrorKeepsItsCodeInTheFileAndOnThePage) {
  testing::TempProfile profile;
  Subscription coded;
  coded.id = "coded";
  coded.url = "https://v.example/feed";
  coded.added_at = *parse_rfc3339("2026-12-01T08:00:00Z");
  coded.last_error = "ERROR: HTTP Error 404: Not Found";
  coded.last_error_code = "ytdlp.not_found";
  coded.last_error_params = {{"status", "404"}};
  Subscription plain = coded;
  plain.id = "plain";
  plain.last_error = "No such file or directory (os error 2)";
  plain.last_error_code.clear();
  plain.last_error_params.clear();
  ASSERT_TRUE(update_subscriptions([&](auto& list) { list = {coded, plain}; }));

  const auto stored = parse_json(testing::read_text(profile.data_dir() / kSubscriptionsFile));
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)[0]["last_error_code"], "ytdlp.not_found");
  EXPECT_EQ((*stored)[0]["last_error_params"],
            Json::parse(R"([{"name": "status", "value": "404"}])"));
  EXPECT_FALSE((*stored)[1].contains("last_error_code"));
  EXPECT_FALSE((*stored)[1].contains("last_error_params"));
  const auto loaded = load_subscriptions();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, (std::vector{coded, plain}));

  testing::CommandHarness harness;
  const auto listed = harness.invoke("list_subscriptions");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)[0]["last_error_code"], "ytdlp.not_found");
  EXPECT_EQ((*listed)[0]["last_error_params"], Json::parse(R"({"status": "404"})"));
  EXPECT_FALSE((*listed)[1].contains("last_error_code"));
  EXPECT_FALSE((*listed)[1].contains("last_error_params"));
}

// The checks' lines on the log keep their Chinese for the command line and carry the code the
// page words them by, with the params protocol.json declares for it.
TEST(FollowErrorCodes, AChecksLogLinesCarryTheirCodeWithItsParams) {
  testing::TempProfile profile;
  testing::RecordingEvents events;
  Subscription s;
  s.id = "s";
  s.name = "频道";
  s.url = "https://v.example/feed";
  s.added_at = Timestamp::now();
  s.first_check_marks_seen = false;
  ASSERT_TRUE(update_subscriptions([&](auto& list) { list = {s}; }));
  Result<PlaylistMetadata> answer = fail("ERROR: Unable to download webpage");
  VideoMetadata video;
  video.id = "1";
  video.url = "https://v.example/1";
  SubscriptionChecker checker(
      events, {.list = [&](const Subscription&, std::optional<int>) { return answer; },
               .enqueue = [](const Subscription&, const VideoMetadata&) {},
               .queued_urls = {},
               .announce = {},
               .settings = {}});
  ASSERT_TRUE(checker.check("s"));
  answer = PlaylistMetadata{"feed", "频道", {video}};
  ASSERT_TRUE(checker.check("s"));

  std::vector<Json> lines;
  for (const auto& e : events.events())
    if (e.name == kDownloadLogEvent) lines.push_back(e.payload);
  ASSERT_EQ(lines.size(), 2u);
  const struct {
    const char* message;
    const char* level;
    std::string_view code;
    ErrorParams params;
  } expected[] = {
      {"订阅「频道」检查失败：ERROR: Unable to download webpage",
       "error",
       kCheckFailedCode,
       {{"name", "频道"}, {"reason", "ERROR: Unable to download webpage"}}},
      {"订阅「频道」有 1 个新视频", "info", kNewVideosCode, {{"name", "频道"}, {"count", "1"}}},
  };
  const auto declared = testing::declared_codes("follow.");
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(expected[i].message);
    EXPECT_EQ(lines[i]["id"], std::string(kSubscriptionsLogId));
    EXPECT_EQ(lines[i]["message"], expected[i].message);
    EXPECT_EQ(lines[i]["level"], expected[i].level);
    EXPECT_EQ(lines[i]["code"], std::string(expected[i].code));
    EXPECT_EQ(lines[i]["params"], Json(expected[i].params));
    EXPECT_EQ(declared.at(std::string(expected[i].code)), testing::param_names(expected[i].params));
  }
}

}  // namespace
}  // namespace vidlark::downloader

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>

#include "downloader/events.hpp"
#include "downloader/fake_ytdlp.hpp"
#include "platform/process.hpp"
#include "platform/profile.hpp"
#include "storage/store.hpp"
#include "support/temp_profile.hpp"
#include "support/waits.hpp"
#include "util/paths.hpp"

namespace vidlark {
namespace {

namespace fs = std::filesystem;
using vidlark::testing::ChildProfile;
using vidlark::testing::write_text;

// `through_shell`: args[0] is a shell that starts the tool itself.
platform::CapturedOutput invoke_tool(std::vector<std::string> args, bool through_shell = false) {
  std::filesystem::path program = VIDLARK_INVOKE_PATH;
  if (through_shell) {
    program = args.front();
    args.erase(args.begin());
  }
  auto result = platform::run_captured({program, std::move(args)});
  EXPECT_TRUE(result) << result.error().message();
  return *result;
}

Json start_args(const std::string& url) {
  return {{"url", url},
          {"options",
           {{"is_audio_only", false},
            {"quality", "best"},
            {"output_path", "/out"},
            {"output_format", "original"}}},
          {"metadata", {{"id", "v"}, {"title", "标题"}, {"thumbnail", ""}, {"selected", true}}}};
}

// vidlark-invoke reads and writes the data folder of the user it runs as, so each case
// moves that user's folders into a fresh profile for its children too.
class InvokeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = ChildProfile::unavailable()) GTEST_SKIP() << *why;
    profile_.emplace();
  }
  const ChildProfile& profile() const { return *profile_; }

 private:
  std::optional<ChildProfile> profile_;
};

TEST_F(InvokeTool, AnswersOnFreshProfileWithoutWritingSettings) {
  const auto run = invoke_tool({"get_settings"});
  EXPECT_EQ(run.status.code, 0);
  const Json expected = {
      {"ok",
       {{"download_path", path_to_utf8(profile().downloads())},
        {"theme", "system"},
        {"last_updated", nullptr},
        {"max_concurrent_downloads", 3},
        {"notifications", true},
        {"language", "system"},
        {"skip_downloaded", true},
        {"close_action", "ask"},
        {"cookies", {{"source", "none"}, {"browser", "firefox"}, {"profile", ""}, {"file", ""}}},
        {"sponsorblock", {{"mode", "off"}, {"categories", {"sponsor"}}}},
        {"embed_metadata", true},
        {"rate_limit", ""},
        {"proxy", ""},
        {"filename_template", "%(title)s.%(ext)s"}}}};
  EXPECT_EQ(run.out, write_compact_json(expected) + "\n");
  EXPECT_FALSE(fs::exists(profile().data_dir() / "settings.json"));
}

TEST_F(InvokeTool, ExitCodesForErrorsAndBadUsage) {
  const auto unknown = invoke_tool({"no_such"});
  EXPECT_EQ(unknown.status.code, 1);
  EXPECT_EQ(unknown.out, "{\"error\":\"Command no_such not found\"}\n");
  EXPECT_EQ(invoke_tool({}).status.code, 2);
  EXPECT_EQ(invoke_tool({"get_settings", "{not json"}).status.code, 2);
  EXPECT_EQ(invoke_tool({"get_settings", "{}", "extra"}).status.code, 2);
}

TEST_F(InvokeTool, HostileArgumentsAreAnswersNotCrashes) {
  // Deep enough for a recursive reader to run out of stack, with a second member after the
  // deep one (which made the parser copy every level). 100,000 levels no longer fit a
  // command line, so on Linux they come on standard input; a Windows command line holds at
  // most 32,767 characters.
  const std::string tail = R"(, "parseMixPlaylist": false})";
  platform::CapturedOutput nested;
  if (platform::native_profile().system_name == "Windows") {
    const std::string deep = std::string(16'000, '[') + std::string(16'000, ']');
    nested = invoke_tool({"fetch_metadata", R"({"url": )" + deep + tail});
  } else {
    const auto deep_args = profile().root() / "deep.json";
    write_text(deep_args,
               R"({"url": )" + std::string(100'000, '[') + std::string(100'000, ']') + tail);
    nested = invoke_tool({"/bin/sh", "-c", "exec \"$0\" fetch_metadata - < \"$1\"",
                          VIDLARK_INVOKE_PATH, deep_args.string()},
                         true);
  }
  EXPECT_EQ(nested.status.code, 2);
  EXPECT_EQ(nested.out, "");
  EXPECT_EQ(nested.err,
            "vidlark-invoke: ARGS_JSON is not valid JSON: nesting deeper than 256 levels\n");
  for (const char* number : {R"({"id": 1e400})", "-1e999"}) {
    const auto run = invoke_tool({"delete_history_item", number});
    EXPECT_EQ(run.status.code, 2) << number;
    EXPECT_NE(run.err.find("ARGS_JSON is not valid JSON: number overflow"), std::string::npos)
        << run.err;
  }
  const auto config = profile().root() / "overflow.json";
  write_text(config, R"({"ca_file": 1e400})");
  EXPECT_EQ(invoke_tool({"--config", path_to_utf8(config), "get_history"}).status.code, 2);
}

TEST_F(InvokeTool, HelpListsTheCommandsInsteadOfRunningOne) {
  const auto help = invoke_tool({"--help"});
  EXPECT_EQ(help.status.code, 0);
  EXPECT_TRUE(help.out.starts_with("usage: vidlark-invoke")) << help.out;
  for (const char* name : {"get_settings", "start_download", "close_splash"})
    EXPECT_NE(help.out.find(std::string("\n  ") + name + "\n"), std::string::npos) << name;
  EXPECT_EQ(invoke_tool({"--verbose"}).status.code, 2);
  EXPECT_EQ(invoke_tool({"--help", "get_settings"}).status.code, 2);
}

TEST_F(InvokeTool, ConfigFileMembersAreCheckedByName) {
  // The file's own name is outside every ANSI code page.
  const auto good = profile().root() / path_from_utf8("配置 good.json");
  write_text(good, R"({"ytdlp_release_origin": "https://127.0.0.1:8443", "ca_file": null})");
  EXPECT_EQ(invoke_tool({"--config", path_to_utf8(good), "get_history"}).out, "{\"ok\":[]}\n");
  const auto bad = profile().root() / "bad.json";
  write_text(bad, R"({"ytdlp_origin": "x"})");
  const auto run = invoke_tool({"--config", path_to_utf8(bad), "get_history"});
  EXPECT_EQ(run.status.code, 2);
  EXPECT_NE(run.err.find("unknown configuration member `ytdlp_origin`"), std::string::npos);
}

TEST_F(InvokeTool, AnAddressOutsideTheAnsiCodePageReachesYtdlpUnchanged) {
  testing::install_fake_ytdlp(profile(), {"exit", "0"});
  const std::string url = "https://视频.test/观看?v=ß&t=\"a b\"\\";
  const auto run = invoke_tool({"start_download", write_compact_json(start_args(url))});
  EXPECT_EQ(run.status.code, 0) << run.err;
  const auto args = testing::recorded_ytdlp_args(profile());
  EXPECT_THAT(args, ::testing::Contains(url)) << run.out;
  const auto history = storage::load_history();
  ASSERT_TRUE(history && history->size() == 1u);
  EXPECT_EQ((*history)[0].url, url);
  EXPECT_EQ((*history)[0].title, "标题");
}

TEST_F(InvokeTool, PrintsTheJobsEventsUntilItEnds) {
  testing::install_fake_ytdlp(profile(), {"out", "[download]  1.0%\n"});
  const auto run = invoke_tool({"start_download", write_compact_json(start_args("https://v/1"))});
  EXPECT_TRUE(run.status.success()) << run.err;
  std::vector<Json> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  ASSERT_TRUE(
      std::any_of(lines.begin(), lines.end(), [](const Json& l) { return l.contains("ok"); }));
  // The answer is printed when it arrives, which may be after a quick job has ended.
  std::erase_if(lines, [](const Json& l) { return !l.contains("event"); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["event"], kDownloadProgressEvent);
  EXPECT_EQ(lines.back()["payload"]["status"], "finished");
}

// Fifty processes add to one history.json at once; only the lock across processes keeps
// every entry.
TEST_F(InvokeTool, FiftyProcessesEndingTogetherLeaveFiftyEntries) {
  // Each stand-in yt-dlp announces itself, then waits for the others before it exits.
  const auto ready = profile().root() / "ready";
  const auto go = profile().root() / "go";
  fs::create_directories(ready);
  testing::install_stand_in(testing::fake_ytdlp_path(profile()),
                            {"announce", path_to_utf8(ready), "wait-for", path_to_utf8(go)});
  std::vector<platform::Child> invocations;
  for (int i = 0; i < 50; ++i) {
    auto child = platform::Child::spawn(
        {VIDLARK_INVOKE_PATH,
         {"start_download", write_compact_json(start_args("https://v/" + std::to_string(i)))}});
    ASSERT_TRUE(child) << child.error().message();
    invocations.push_back(std::move(*child));
  }
  const auto started = [&] {
    return std::distance(fs::directory_iterator(ready), fs::directory_iterator());
  };
  ASSERT_TRUE(testing::eventually([&] { return started() == 50; }, std::chrono::minutes(2)));
  write_text(go, "");
  for (auto& child : invocations) {
    auto exit = child.wait();
    ASSERT_TRUE(exit && exit->success());
  }
  const auto history = storage::load_history();
  ASSERT_TRUE(history);
  EXPECT_EQ(history->size(), 50u);
}

}  // namespace
}  // namespace vidlark

#include "commands/dispatcher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "commands/downloads.hpp"
#include "platform/autostart.hpp"
#include "platform/profile.hpp"
#include "storage/records.hpp"
#include "support/temp_profile.hpp"
#include "util/paths.hpp"

namespace vidlark::commands {
namespace {

using vidlark::testing::CommandHarness;
using vidlark::testing::install_stand_in;
using vidlark::testing::TempProfile;
using vidlark::testing::write_text;

// A table of test commands, so dispatch rules are checked apart from real handlers.
CommandTable probe_table(std::thread::id& ran_on) {
  CommandTable table;
  table.add("echo_flag", Runs::Sync, [](AppContext&, const Args& args) -> Answer {
    auto flag = args.boolean("parseMixPlaylist");
    if (!flag) return std::unexpected(flag.error());
    return Json(*flag);
  });
  table.add("where", Runs::Async, [&ran_on](AppContext&, const Args&) -> Answer {
    ran_on = std::this_thread::get_id();
    return Json("done");
  });
  table.add("fails", Runs::Sync, [](AppContext&, const Args&) -> Answer {
    return std::unexpected(std::string("handler text"));
  });
  return table;
}

struct ArgCase {
  const char* name;
  const char* args;
  const char* answer;  // error text, or the JSON result
  bool ok;
};

class DecodingRules : public ::testing::TestWithParam<ArgCase> {};

TEST_P(DecodingRules, AnswerExactly) {
  std::thread::id unused;
  const auto table = probe_table(unused);
  CommandHarness harness;
  AppContext& context = harness.context();
  std::optional<Answer> answer;
  ASSERT_TRUE(dispatch(
      context, "echo_flag", Json::parse(GetParam().args), [&](Answer a) { answer = std::move(a); },
      table));
  ASSERT_TRUE(answer) << "a sync command answers before dispatch returns";
  if (GetParam().ok) {
    ASSERT_TRUE(*answer) << answer->error();
    EXPECT_EQ(write_compact_json(**answer), GetParam().answer);
  } else {
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error(), GetParam().answer);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodingRules,
    ::testing::Values(
        ArgCase{"bool", R"({"parseMixPlaylist": true})", "true", true},
        ArgCase{"extra_keys_ignored", R"({"parseMixPlaylist": false, "url": 5})", "false", true},
        ArgCase{
            "missing", "{}",
            "invalid args `parseMixPlaylist` for command `echo_flag`: command echo_flag missing "
            "required key parseMixPlaylist",
            false},
        ArgCase{
            "no_args_at_all", "null",
            "invalid args `parseMixPlaylist` for command `echo_flag`: command echo_flag missing "
            "required key parseMixPlaylist",
            false},
        ArgCase{"string_for_bool", R"({"parseMixPlaylist": "true"})",
                "invalid args `parseMixPlaylist` for command `echo_flag`: invalid type: string "
                "\"true\", expected a boolean",
                false},
        ArgCase{"null_for_bool", R"({"parseMixPlaylist": null})",
                "invalid args `parseMixPlaylist` for command `echo_flag`: invalid type: null, "
                "expected a boolean",
                false}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(Dispatch, ArgumentsNestedTooDeeplyAreRefusedBeforeTheyAreWalked) {
  std::thread::id unused;
  const auto table = probe_table(unused);
  CommandHarness harness;
  const auto answer_for = [&](size_t levels) {
    const std::string value = std::string(levels, '[') + std::string(levels, ']');
    std::optional<Answer> answer;
    dispatch(
        harness.context(), "echo_flag", Json::parse(R"({"parseMixPlaylist": )" + value + "}"),
        [&](Answer a) { answer = std::move(a); }, table);
    return answer->error();
  };
  EXPECT_EQ(answer_for(256),
            "invalid args `parseMixPlaylist` for command `echo_flag`: invalid type: sequence, "
            "expected a boolean");
  for (const size_t levels : {257, 300, 60'000}) {
    EXPECT_EQ(answer_for(levels),
              "invalid args `parseMixPlaylist` for command `echo_flag`: nesting deeper than 256 "
              "levels")
        << levels;
  }
}

TEST(Dispatch, UnknownAndWrongCaseNamesAreNotHandled) {
  std::thread::id unused;
  const auto table = probe_table(unused);
  CommandHarness harness;
  AppContext& context = harness.context();
  bool replied = false;
  EXPECT_FALSE(dispatch(
      context, "Echo_flag", Json::object(), [&](Answer) { replied = true; }, table));
  EXPECT_FALSE(dispatch(
      context, "x", Json::object(), [&](Answer) { replied = true; }, table));
  EXPECT_FALSE(replied);
  EXPECT_EQ(command_not_found("x"), "Command x not found");
}

TEST(Dispatch, AsyncCommandsRunAsTasksAndHandlerErrorsPassUnchanged) {
  std::thread::id ran_on;
  const auto table = probe_table(ran_on);
  CommandHarness harness;
  AppContext& context = harness.context();
  std::promise<Answer> answered;
  ASSERT_TRUE(dispatch(
      context, "where", Json::object(), [&](Answer a) { answered.set_value(std::move(a)); },
      table));
  EXPECT_EQ(*answered.get_future().get(), Json("done"));
  harness.tasks.drain();
  EXPECT_NE(ran_on, std::this_thread::get_id());

  std::optional<Answer> failed;
  dispatch(
      context, "fails", Json::object(), [&](Answer a) { failed = std::move(a); }, table);
  EXPECT_EQ(failed->error(), "handler text");
}

TEST(Dispatch, AThrowingCommandAnswersItsExceptionText) {
  CommandTable table;
  auto thrower = [](AppContext&, const Args&) -> Answer {
    throw std::system_error(std::make_error_code(std::errc::no_such_device), "getrandom");
  };
  table.add("sync_throws", Runs::Sync, thrower);
  table.add("async_throws", Runs::Async, thrower);
  CommandHarness harness;
  for (const char* command : {"sync_throws", "async_throws"}) {
    std::promise<Answer> answered;
    ASSERT_TRUE(dispatch(
        harness.context(), command, Json::object(),
        [&](Answer a) { answered.set_value(std::move(a)); }, table));
    EXPECT_EQ(answered.get_future().get().error(), "getrandom: No such device") << command;
    harness.tasks.drain();
  }
}

// The version probes start their tool and wait for it; each answers from a task of its own
// as soon as its tool has, so a slow tool holds back neither the caller nor the others.
TEST(ToolCommands, VersionProbesAnswerEachOnItsOwnWithoutHoldingTheCaller) {
  TempProfile profile;
  const auto release = profile.root() / "release";
  const auto& names = platform::native_profile();
  install_stand_in(profile.bin_dir() / names.ytdlp_file,
                   {"wait-for", path_to_utf8(release), "out", "2025.01.01\n"});
  install_stand_in(profile.bin_dir() / names.quickjs_file, {});
  install_stand_in(profile.bin_dir() / names.ffmpeg_file, {"out", "ffmpeg version 6.0\n"});
  CommandHarness harness;
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::string> answers;
  for (const char* command : {"get_ytdlp_version", "get_quickjs_version", "get_ffmpeg_version"}) {
    ASSERT_TRUE(dispatch(harness.context(), command, Json::object(), [&, command](Answer a) {
      std::lock_guard lock(mutex);
      answers.push_back(std::string(command) + " " + (a ? a->get<std::string>() : a.error()));
      answered.notify_all();
    }));
  }
  {
    std::unique_lock lock(mutex);
    // A safety net for a broken build, not a measured time: the two quick probes answer
    // while the first still waits for its release.
    answered.wait_for(lock, std::chrono::seconds(60), [&] { return answers.size() >= 2; });
    std::vector<std::string> quick = answers;
    std::sort(quick.begin(), quick.end());
    EXPECT_EQ(quick, (std::vector<std::string>{"get_ffmpeg_version ffmpeg version 6.0",
                                               "get_quickjs_version 已安装"}));
  }
  write_text(release, "");
  harness.tasks.drain();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers.back(), "get_ytdlp_version 2025.01.01");
}

// The yt-dlp members of a record of defaults, as the backend answers them.
const std::string kDefaultYtdlpMembers =
    R"("cookies":{"source":"none","browser":"firefox","profile":"","file":""},)"
    R"("sponsorblock":{"mode":"off","categories":["sponsor"]},"embed_metadata":true,)"
    R"("rate_limit":"","proxy":"","filename_template":"%(title)s.%(ext)s")";

TEST(StorageCommands, RoundTripThroughTheDispatcher) {
  TempProfile profile;
  CommandHarness harness;
  EXPECT_EQ(write_compact_json(*harness.invoke("get_settings", Json::parse(R"({"ignored": 1})"))),
            R"({"download_path":)" + Json(path_to_utf8(profile.downloads())).dump() +
                R"(,"theme":"system","last_updated":null,"max_concurrent_downloads":3,)"
                R"("notifications":true,"language":"system","skip_downloaded":true,)"
                R"("close_action":"ask",)" +
                kDefaultYtdlpMembers + "}");
  const auto saved = harness.invoke(
      "save_settings", Json::parse(R"({"settings": {"theme": "dark", "download_path": "/v"}})"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(write_compact_json(*harness.invoke("get_settings")),
            R"({"download_path":"/v","theme":"dark","last_updated":null,)"
            R"("max_concurrent_downloads":3,"notifications":true,"language":"system",)"
            R"("skip_downloaded":true,"close_action":"ask",)" +
                kDefaultYtdlpMembers + "}");
  EXPECT_EQ(*harness.invoke("get_history"), Json::array());
}

TEST(StorageCommands, ASavedLanguageReachesTheWindowsAndARefusedSaveChangesNothing) {
  TempProfile profile;
  CommandHarness harness;
  ASSERT_TRUE(harness.invoke("save_settings", Json::parse(R"({"settings": {"theme": "dark",
      "download_path": "/v", "language": "en"}})")));
  EXPECT_EQ(harness.windows.calls(), std::vector<std::string>{"language en"});
  EXPECT_FALSE(harness.invoke("save_settings", Json::parse(R"({"settings": {"theme": "dark",
      "download_path": "/v", "max_concurrent_downloads": 0, "language": "zh-CN"}})")));
  EXPECT_EQ(harness.windows.calls(), std::vector<std::string>{"language en"});
}

TEST(StorageCommands, AConcurrentDownloadsLimitOutsideOneToTenIsRefusedAndNothingStored) {
  TempProfile profile;
  CommandHarness harness;
  const auto save = [&](const Json& limit) {
    return harness.invoke("save_settings", {{"settings",
                                             {{"download_path", "/v"},
                                              {"theme", "dark"},
                                              {"max_concurrent_downloads", limit},
                                              {"notifications", false}}}});
  };
  ASSERT_TRUE(save(10));
  // Not only a number out of range: text, a number as text and null are refused in the
  // same words.
  for (const Json& limit :
       {Json(0), Json(11), Json(2.5), Json(-3), Json("abc"), Json("2"), Json()}) {
    const auto refused = save(limit);
    ASSERT_FALSE(refused) << limit;
    EXPECT_EQ(refused.error(), "同时下载数必须是 1 到 10 之间的整数") << limit;
  }
  const auto stored = harness.invoke("get_settings");
  EXPECT_EQ((*stored)["max_concurrent_downloads"], 10);
  EXPECT_EQ((*stored)["notifications"], false);
}

TEST(StorageCommands, ABadProxyRateOrTemplateIsRefusedAndTheStoredValuesStay) {
  TempProfile profile;
  CommandHarness harness;
  const auto save = [&](const Json& members) {
    Json settings = {{"download_path", "/v"}, {"theme", "dark"}};
    settings.update(members);
    return harness.invoke("save_settings", {{"settings", settings}});
  };
  const Json good = {{"proxy", "socks5://127.0.0.1:1080"},
                     {"rate_limit", "2M"},
                     {"filename_template", "%(uploader)s/%(title)s.%(ext)s"}};
  ASSERT_TRUE(save(good));
  const std::pair<Json, const char*> refused[] = {
      {{{"proxy", "127.0.0.1:1080"}}, "代理地址无效"},
      {{{"rate_limit", "2 MB"}}, "限速无效"},
      {{{"filename_template", "../%(title)s.%(ext)s"}}, "文件名模板只能在下载文件夹之内"},
      {{{"filename_template", "C:\\%(title)s.%(ext)s"}}, "文件名模板只能在下载文件夹之内"},
  };
  for (const auto& [members, refusal] : refused) {
    Json changed = good;
    changed.update(members);
    const auto answer = save(changed);
    ASSERT_FALSE(answer) << members.dump();
    EXPECT_THAT(answer.error(), ::testing::StartsWith(refusal)) << members.dump();
  }
  const auto stored = harness.invoke("get_settings");
  ASSERT_TRUE(stored);
  for (const auto& [key, value] : good.items()) EXPECT_EQ((*stored)[key], value) << key;
}

TEST(StorageCommands, UnreadableSettingsAnswerTheDefaultsAndSayWhereTheFileWent) {
  TempProfile profile;
  CommandHarness harness;
  write_text(profile.data_dir() / "settings.json", R"({"theme": 5})");
  const auto defaults = harness.invoke("get_settings");
  ASSERT_TRUE(defaults) << defaults.error();
  EXPECT_EQ((*defaults)["theme"], "system");
  EXPECT_FALSE(std::filesystem::exists(profile.data_dir() / "settings.json"));

  const Json entry = harness.invoke("get_set_aside_files")->back();
  EXPECT_EQ(entry["file"], "settings.json");
  EXPECT_EQ(entry["message"], "设置文件无法读取，已改用默认设置，原文件已另存为 " +
                                  entry["moved_to"].get<std::string>());
  EXPECT_EQ(entry["code"], "storage.settings_set_aside");
  EXPECT_EQ(entry["params"], Json({{"moved_to", entry["moved_to"]}}));
  const auto log = harness.events.events().back();
  EXPECT_EQ(log.payload, Json({{"id", "Storage"},
                               {"message", entry["message"]},
                               {"level", "error"},
                               {"code", entry["code"]},
                               {"params", entry["params"]}}));
  // The page saves over the defaults; the copy aside keeps what was there.
  ASSERT_TRUE(harness.invoke(
      "save_settings", Json::parse(R"({"settings": {"theme": "dark", "download_path": "/v"}})")));
  EXPECT_EQ(testing::read_text(entry["moved_to"].get<std::string>()), R"({"theme": 5})");
}

// A setting is refused with its rule in the user's words; other arguments keep the
// decoder's text, which names the key.
TEST(StorageCommands, ArgumentErrorsSayTheSettingsRuleOrNameTheKey) {
  TempProfile profile;
  CommandHarness harness;
  const std::pair<const char*, const char*> refused[] = {
      {R"({"download_path": "/v"})", "主题必须是 light、dark 或 system"},
      {R"({"download_path": 5, "theme": "dark"})", "下载位置必须是文件夹路径（文本）"},
      {R"({"download_path": "/v", "theme": "dark", "notifications": "yes"})",
       "“下载结束时发送通知”必须是 true 或 false"},
      {R"({"download_path": "/v", "theme": "dark", "language": "fr"})",
       "语言必须是 system、zh-CN 或 en"},
      {R"({"download_path": "/v", "theme": "dark", "language": null})",
       "语言必须是 system、zh-CN 或 en"},
      {R"({"download_path": "/v", "theme": "dark", "last_updated": "yesterday"})",
       "上次检查时间必须是 RFC 3339 格式的时间或 null"},
      {R"({"download_path": "/v", "theme": "dark", "rate_limit": 2})",
       "限速无效：应为大于 0 的数字，可带单位 K、M 或 G，例如 500K 或 2M；留空表示不限速"},
      {R"({"download_path": "/v", "theme": "dark", "cookies": {"source": null}})",
       "Cookie 设置必须是含 source、browser、profile 与 file 文本的对象"},
      {R"({"download_path": "/v", "theme": "dark", "sponsorblock": {"categories": [1]}})",
       "SponsorBlock 设置必须是含 mode 文本与 categories 文本列表的对象"},
      {R"([])", "设置必须是一个对象"},
  };
  for (const auto& [settings, refusal] : refused) {
    const auto answer = harness.invoke("save_settings", Json{{"settings", Json::parse(settings)}});
    ASSERT_FALSE(answer) << settings;
    EXPECT_EQ(answer.error(), refusal) << settings;
  }
  EXPECT_FALSE(std::filesystem::exists(profile.data_dir() / "settings.json"));
  EXPECT_EQ(harness.invoke("delete_history_item").error(),
            "invalid args `id` for command `delete_history_item`: command delete_history_item "
            "missing required key id");
  EXPECT_FALSE(std::filesystem::exists(profile.data_dir() / "history.json"));
}

Json subscription_form(const std::string& interval) {
  return {{"url", "https://127.0.0.1:9/feed.xml"},
          {"name", "频道"},
          {"options",
           {{"is_audio_only", false},
            {"quality", "best"},
            {"output_path", ""},
            {"output_format", "original"}}},
          {"interval", interval},
          {"filters",
           {{"title_contains", ""},
            {"title_excludes", ""},
            {"min_seconds", nullptr},
            {"max_seconds", nullptr},
            {"published_after", ""},
            {"skip_live", true}}}};
}

// What the window's close counts follows every change, and never counts one paused or
// checked by hand only.
TEST(SubscriptionCommands, TheCountTheCloseReadsFollowsTheListsChanges) {
  TempProfile profile;
  CommandHarness harness;
  auto counted = [&] { return subscriptions_checked_in_background(harness.context()); };
  EXPECT_EQ(counted(), 0u);
  auto daily = harness.invoke("add_subscription", {{"subscription", subscription_form("daily")}});
  ASSERT_TRUE(daily) << daily.error();
  const std::string id = (*daily)["id"];
  EXPECT_EQ(counted(), 1u);
  ASSERT_TRUE(harness.invoke("add_subscription", {{"subscription", subscription_form("manual")}}));
  EXPECT_EQ(counted(), 1u);
  ASSERT_TRUE(harness.invoke("pause_subscription", {{"id", id}, {"paused", true}}));
  EXPECT_EQ(counted(), 0u);
  ASSERT_TRUE(harness.invoke("pause_subscription", {{"id", id}, {"paused", false}}));
  EXPECT_EQ(counted(), 1u);
  ASSERT_TRUE(harness.invoke("remove_subscription", {{"id", id}}));
  EXPECT_EQ(counted(), 0u);

  // A list stored by an earlier run is counted when the page first lists it.
  const auto left = harness.invoke("list_subscriptions");
  ASSERT_TRUE(left && left->size() == 1u);
  const std::string manual = (*left)[0]["id"];
  ASSERT_TRUE(harness.invoke("edit_subscription",
                             {{"id", manual}, {"subscription", subscription_form("hourly")}}));
  EXPECT_EQ(counted(), 1u);
  CommandHarness next_start;
  EXPECT_EQ(subscriptions_checked_in_background(next_start.context()), 0u);
  ASSERT_TRUE(next_start.invoke("list_subscriptions"));
  EXPECT_EQ(subscriptions_checked_in_background(next_start.context()), 1u);
}

TEST(WindowCommands, CloseSplashClosesTheSplashBeforeShowingMainEveryTime) {
  CommandHarness harness;
  EXPECT_EQ(*harness.invoke("close_splash"), Json(nullptr));
  EXPECT_EQ(*harness.invoke("close_splash"), Json(nullptr));
  EXPECT_EQ(harness.windows.calls(), (std::vector<std::string>{"close splashscreen", "show main",
                                                               "close splashscreen", "show main"}));
}

TEST(WindowCommands, QuitAppEndsTheApplication) {
  CommandHarness harness;
  EXPECT_EQ(*harness.invoke("quit_app"), Json(nullptr));
  EXPECT_EQ(harness.windows.calls(), (std::vector<std::string>{"quit"}));
}

// The profile's own autostart folder; on Windows a key of the test's own for the Run key.
TEST(WindowCommands, StartingAtLoginIsTurnedOnAndOffAndReadBack) {
  TempProfile profile;
#ifdef _WIN32
  platform::windows::testing::set_run_key(L"Software\\app.vidlark.desktop-tests\\Commands");
  struct PutBack {
    ~PutBack() { platform::windows::testing::set_run_key(L""); }
  } put_back;
#endif
  CommandHarness harness;
  EXPECT_EQ(*harness.invoke("get_autostart"), Json(false));
  ASSERT_TRUE(harness.invoke("set_autostart", {{"enabled", true}}));
  EXPECT_EQ(*harness.invoke("get_autostart"), Json(true));
  ASSERT_TRUE(harness.invoke("set_autostart", {{"enabled", false}}));
  EXPECT_EQ(*harness.invoke("get_autostart"), Json(false));
  EXPECT_FALSE(harness.invoke("set_autostart", {{"enabled", "yes"}}));
}

}  // namespace
}  // namespace vidlark::commands

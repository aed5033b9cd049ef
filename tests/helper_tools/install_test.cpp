#include "helper_tools/install.hpp"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "helper_tools/tool_errors.hpp"
#include "helper_tools/tools.hpp"
#include "release_fixture.hpp"
#include "storage/store.hpp"
#include "support/declared_codes.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"
#include "support/waits.hpp"
#include "util/paths.hpp"

namespace vidlark::helper_tools {
namespace {

namespace fs = std::filesystem;
namespace support = vidlark::testing;
using platform::windows_profile;
using support::ReleaseServer;
using support::TempProfile;
using support::with_body;

const platform::ToolProfile& native = platform::native_profile();
const std::string kYtdlp(native.ytdlp_file);
const std::string kQuickjs(native.quickjs_file);
const std::string kFfmpeg(native.ffmpeg_file);
const std::string kFfprobe(native.ffprobe_member);

// This system's FFmpeg archive, ZIP or tar.xz.
std::string ffmpeg_archive(const std::vector<support::ArchiveEntry>& entries) {
  return native.ffmpeg_archive_format == platform::ArchiveFormat::Zip
             ? support::build_zip(entries)
             : support::build_tar_xz(entries);
}

// The files a tool folder holds once the tools named are installed from a published release;
// the Windows QuickJS brings its library along.
std::vector<std::string> installed_files(std::vector<std::string> tools) {
  if (std::find(tools.begin(), tools.end(), kQuickjs) != tools.end() &&
      !native.quickjs_library_suffix.empty())
    tools.push_back("libwinpthread-1" + std::string(native.quickjs_library_suffix));
  std::sort(tools.begin(), tools.end());
  return tools;
}

// The files in a tool folder, without the steps files of stand-in tools.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = path_to_utf8(entry.path().filename());
    if (!name.ends_with(".steps")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Installs : public ::testing::Test {
 protected:
  Installs() {
    server_.publish(native, support::kFakeYtdlp, support::kFakeQjs, support::kFakeFfmpeg);
    harness_.config = server_.config();
  }

  fs::path bin() const { return profile_.bin_dir(); }
  commands::Answer ask(std::string_view command) { return harness_.invoke(command); }
  // An installed tool that runs `steps` (see tests/support/test_child.cpp).
  void put_tool(const std::string& name, const std::vector<std::string>& steps) {
    support::install_stand_in(bin() / name, steps);
  }
  void put_empty_tool(const std::string& name) { support::write_text(bin() / name, ""); }
  std::vector<std::string> tool_files() const { return files_in(bin()); }
  std::optional<Timestamp> last_updated() { return storage::load_settings().value().last_updated; }

  TempProfile profile_;
  ReleaseServer server_;
  support::CommandHarness harness_;
  const std::string ytdlp_ = ReleaseServer::ytdlp_path(native);
  const std::string latest_ = ReleaseServer::latest_path();
  const std::string quickjs_ = ReleaseServer::quickjs_path(native, "2024-01-13");
  const std::string api_ = ReleaseServer::ffmpeg_api_path();
  const std::string ffmpeg_ = ReleaseServer::ffmpeg_archive_path(native);
};

TEST_F(Installs, FirstStartInstallsAllThreeInOrderAndTheyRun) {
  // The published tools are the stand-in program; what each answers lies beside it already.
  const std::string program = support::stand_in_program();
  server_.publish(native, program, program, program);
  support::write_stand_in_steps(bin() / kYtdlp, {"out", "2099.01.01\n"});
  support::write_stand_in_steps(bin() / kFfmpeg,
                                {"out", "ffmpeg version 9.9-test Copyright (c) the authors\n"});

  EXPECT_EQ(ask("init_ytdlp"), Json(true));
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{ytdlp_, latest_, quickjs_, api_, ffmpeg_}));
  EXPECT_EQ(tool_files(), installed_files({kFfmpeg, kFfprobe, kQuickjs, kYtdlp}));
  for (const auto& tool : {kFfmpeg, kQuickjs, kYtdlp}) {
    EXPECT_TRUE(support::has_tool_file_mode(bin() / tool)) << tool;
  }
  EXPECT_EQ(ask("get_ytdlp_version"), Json("2099.01.01"));
  EXPECT_EQ(ask("get_ffmpeg_version"), Json("ffmpeg version 9.9-test Copyright (c) the authors"));
  EXPECT_EQ(ask("get_quickjs_version"), Json("已安装"));
  EXPECT_EQ(server_.last_header(ytdlp_, "User-Agent"), "");
  EXPECT_EQ(server_.last_header(quickjs_, "User-Agent"), "");
  EXPECT_EQ(server_.last_header(api_, "User-Agent"), "vidlark");
  EXPECT_EQ(server_.last_header(ffmpeg_, "User-Agent"), "vidlark");
  EXPECT_FALSE(last_updated());

  EXPECT_EQ(ask("init_ytdlp"), Json(true));  // all present: nothing is requested
  EXPECT_EQ(harness_.windows.calls(), std::vector<std::string>{});
  EXPECT_EQ(server_.requests().size(), 5u);
}

TEST_F(Installs, FirstStartReportsEachToolFromNothingToItsSize) {
  // Large enough for yt-dlp to arrive in many pieces.
  const std::string ytdlp = support::kFakeYtdlp + std::string(size_t{4} << 20, '#');
  const std::string zip =
      support::build_zip({{std::string(native.quickjs_member), support::kFakeQjs}});
  const std::string archive =
      ffmpeg_archive({{"x/bin/" + std::string(native.ffmpeg_member), support::kFakeFfmpeg}});
  server_.reply(ytdlp_, with_body(ytdlp));
  server_.reply(quickjs_, with_body(zip));
  server_.reply(ffmpeg_, with_body(archive));
  ASSERT_EQ(ask("init_ytdlp"), Json(true));

  std::vector<std::string> order;
  std::map<std::string, std::vector<Json>> reports;
  for (const auto& event : harness_.events.events()) {
    if (event.name != "tool-install-progress") continue;
    const std::string tool = event.payload.at("tool").get<std::string>();
    if (order.empty() || order.back() != tool) order.push_back(tool);
    reports[tool].push_back(event.payload);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"yt-dlp", "quickjs", "ffmpeg"}));
  for (const auto& [tool, size] : std::vector<std::pair<std::string, size_t>>{
           {"yt-dlp", ytdlp.size()}, {"quickjs", zip.size()}, {"ffmpeg", archive.size()}}) {
    const auto& seen = reports[tool];
    ASSERT_GE(seen.size(), 2u) << tool;
    EXPECT_EQ(seen.front(), Json({{"tool", tool}, {"received", 0}, {"total", nullptr}})) << tool;
    EXPECT_EQ(seen.back(), Json({{"tool", tool}, {"received", size}, {"total", size}})) << tool;
    for (size_t i = 1; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i]["total"], size) << tool;
      EXPECT_GT(seen[i]["received"].get<uint64_t>(), seen[i - 1]["received"].get<uint64_t>())
          << tool;
    }
  }
  // The pieces of yt-dlp come far faster than the pages are told of them.
  EXPECT_LT(reports["yt-dlp"].size(), 100u);
}

TEST_F(Installs, OnlyTheMissingToolIsFetched) {
  put_empty_tool(kYtdlp);
  put_empty_tool(kFfmpeg);
  EXPECT_EQ(ask("init_ytdlp"), Json(true));
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{latest_, quickjs_}));
}

TEST_F(Installs, AZeroLengthToolCountsAsPresent) {
  put_empty_tool(kYtdlp);
  put_empty_tool(kQuickjs);
  put_empty_tool(kFfmpeg);
  EXPECT_EQ(ask("init_ytdlp"), Json(true));
  EXPECT_EQ(server_.requests().size(), 0u);
}

TEST_F(Installs, TheFirstFailureEndsTheSequence) {
  struct Case {
    std::string path;
    support::Reply reply;
    std::string error;
    std::vector<std::string> installed;
    std::string code = {};  // what the page words it by; none for the others' own words
    ErrorParams params = {};
  };
  const std::vector<std::string> ytdlp = installed_files({kYtdlp});
  const std::vector<std::string> both = installed_files({kYtdlp, kQuickjs});
  // Only the other system's build is published.
  const auto& other =
      native.system_name == "Windows" ? platform::linux_profile() : windows_profile();
  const Json foreign_release = {
      {"assets", Json::array({{{"name", ReleaseServer::ffmpeg_asset_name(other)},
                               {"browser_download_url", "x"}}})}};
  const std::vector<Case> cases = {
      {ytdlp_,
       with_body("gone", 404),
       "下载 yt-dlp 失败：状态 404 Not Found",
       {},
       "tools.download_status",
       {{"tool", "yt-dlp"}, {"status", "404 Not Found"}}},
      {latest_, with_body("", 500), "获取 QuickJS 版本信息失败", ytdlp,
       "tools.quickjs_info_failed"},
      {latest_, with_body(R"({"version": 20240113})"), "", ytdlp},
      {quickjs_,
       with_body("busy", 599),
       "下载 QuickJS 失败：状态 599 <unknown status code>",
       ytdlp,
       "tools.download_status",
       {{"tool", "QuickJS"}, {"status", "599 <unknown status code>"}}},
      {quickjs_, with_body("<html>not a zip</html>"), "", ytdlp},
      {quickjs_,
       with_body(support::build_zip({{"QJS", "x"}})),
       "在下载的压缩包中找不到 " + std::string(native.quickjs_member),
       ytdlp,
       "tools.member_missing",
       {{"member", std::string(native.quickjs_member)}}},
      {api_, with_body("{\"message\": \"rate limited\"}", 403), "无法获取 FFmpeg releases 信息",
       both, "tools.ffmpeg_info_failed"},
      {api_, with_body("not json"), "", both},
      {api_,
       with_body(foreign_release.dump()),
       std::string(native.no_ffmpeg_asset_message),
       both,
       "tools.no_ffmpeg_asset",
       {{"system", std::string(native.system_name)}}},
      {ffmpeg_, with_body("", 410), "下载 FFmpeg 失败", both, "tools.ffmpeg_download_failed"},
      {ffmpeg_, with_body(ffmpeg_archive({{"bin/" + kFfprobe, "x"}})),
       "在 FFmpeg 压缩包中未找到 ffmpeg 可执行文件", installed_files({kYtdlp, kQuickjs, kFfprobe}),
       "tools.ffmpeg_member_missing"},
  };
  for (const auto& c : cases) {
    TempProfile fresh;
    ReleaseServer server;
    server.publish(native, support::kFakeYtdlp, support::kFakeQjs, support::kFakeFfmpeg);
    server.reply(c.path, c.reply);
    harness_.config = server.config();

    auto answer = ask("init_ytdlp");
    ASSERT_FALSE(answer) << c.path;
    const std::string prefix = "Failed to download binaries: ";
    ASSERT_TRUE(answer.error().starts_with(prefix)) << answer.error();
    if (!c.error.empty()) {
      EXPECT_EQ(answer.error(), prefix + c.error) << c.path;
    } else {
      EXPECT_GT(answer.error().size(), prefix.size()) << c.path;
    }
    // The page words the tool's failure itself, with exactly the params its code declares.
    EXPECT_EQ(answer.error().code, c.code) << c.path;
    EXPECT_EQ(answer.error().params, c.params) << c.path;
    if (!c.code.empty()) {
      EXPECT_EQ(testing::param_names(c.params), tool_error_codes().at(c.code)) << c.path;
    }
    // Nothing after the failing step is asked for.
    const auto requests = server.requests();
    EXPECT_EQ(requests.back(), c.path) << c.path;
    EXPECT_EQ(files_in(fresh.bin_dir()), c.installed) << c.path;
  }
  // Each failure is told to the windows, so a start behind the tray icon can show it.
  EXPECT_EQ(harness_.windows.calls(), std::vector<std::string>(cases.size(), "start-up failed"));
}

TEST_F(Installs, ANonTextVersionIsADecodingErrorAndNothingIsDownloaded) {
  server_.reply(latest_, with_body(R"({"version": 20240113})"));
  auto answer = ask("update_quickjs");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("error decoding response body: ")) << answer.error();
  EXPECT_EQ(server_.requests(), std::vector<std::string>{latest_});
}

TEST_F(Installs, ReleaseDescriptionsNestedTooDeepAreDecodingErrors) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  for (const auto& [path, command] :
       {std::pair{latest_, "update_quickjs"}, std::pair{api_, "update_ffmpeg"}}) {
    server_.reply(path, with_body(R"({"assets": )" + deep + R"(, "version": "1"})"));
    auto answer = ask(command);
    ASSERT_FALSE(answer) << command;
    EXPECT_TRUE(
        answer.error().starts_with("error decoding response body: nesting deeper than 256 levels"))
        << answer.error();
  }
  EXPECT_TRUE(tool_files().empty());
}

TEST_F(Installs, AVersionRecordWithExtraMembersIsAccepted) {
  server_.reply(latest_,
                with_body(R"({"date": "2024-01-13", "version": "2024-01-13", "files": [1, 2]})"));
  EXPECT_EQ(ask("update_quickjs"), Json("QuickJS 已更新/安装"));
  EXPECT_EQ(support::read_text(bin() / kQuickjs), support::kFakeQjs);
}

TEST_F(Installs, UpdateQuickjsDownloadsEveryTime) {
  EXPECT_EQ(ask("update_quickjs"), Json("QuickJS 已更新/安装"));
  support::write_text(bin() / kQuickjs, "old");
  EXPECT_EQ(ask("update_quickjs"), Json("QuickJS 已更新/安装"));
  EXPECT_EQ(server_.count(quickjs_), 2);
  EXPECT_EQ(support::read_text(bin() / kQuickjs), support::kFakeQjs);
  EXPECT_FALSE(last_updated());
}

TEST_F(Installs, ARedirectChainEndsInTheFile) {
  server_.reply(ytdlp_, {.status = 200,
                         .body = "",
                         .redirect_to = "/hop/1",
                         .hang_up_half_way = false,
                         .before = {},
                         .respond = {}});
  server_.reply("/hop/1", {.status = 200,
                           .body = "",
                           .redirect_to = "/hop/2",
                           .hang_up_half_way = false,
                           .before = {},
                           .respond = {}});
  server_.reply("/hop/2", with_body(support::kFakeYtdlp));
  EXPECT_EQ(ask("update_ytdlp"), Json("yt-dlp 已全新下载"));
  EXPECT_EQ(support::read_text(bin() / kYtdlp), support::kFakeYtdlp);
}

TEST_F(Installs, ARedirectToPlainHttpIsRefusedForAToolDownload) {
  support::TestServer plain(support::TestServer::Scheme::Http);
  plain.routes().Get("/yt-dlp",
                     [](const auto&, auto& res) { res.set_content("#!/bin/sh\n", "text/plain"); });
  plain.start();
  auto hop = with_body("");
  hop.redirect_to = plain.origin() + "/yt-dlp";
  server_.reply(ytdlp_, hop);
  auto answer = ask("update_ytdlp");
  ASSERT_FALSE(answer);
  EXPECT_EQ(plain.requests("/yt-dlp"), 0);
  EXPECT_FALSE(fs::exists(bin() / kYtdlp));
}

TEST_F(Installs, UpdateYtdlpInstallsThenSelfUpdates) {
  // The downloaded yt-dlp notes the arguments of its self-update.
  const auto update_args = profile_.root() / "update-args";
  server_.reply(ytdlp_, with_body(support::stand_in_program()));
  support::write_stand_in_steps(bin() / kYtdlp, {"record-args", path_to_utf8(update_args)});
  EXPECT_EQ(ask("update_ytdlp"), Json("yt-dlp 已全新下载"));
  EXPECT_FALSE(last_updated());
  EXPECT_FALSE(fs::exists(update_args));

  const auto before = Timestamp::now();
  EXPECT_EQ(ask("update_ytdlp"), Json("yt-dlp 已更新"));
  EXPECT_EQ(support::read_text(update_args), std::string("-U") + '\0');
  ASSERT_TRUE(last_updated());
  EXPECT_GE(*last_updated(), before);
  EXPECT_EQ(server_.count(ytdlp_), 1);
}

TEST_F(Installs, AFailedSelfUpdateAnswersItsStandardError) {
  put_tool(kYtdlp, {"out", "checking for updates\n", "err", "ERROR: Unable to write to yt-dlp\n",
                    "exit", "1"});
  auto answer = ask("update_ytdlp");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "yt-dlp 更新失败：ERROR: Unable to write to yt-dlp\n");
  EXPECT_EQ(answer.error().code, "tools.self_update_failed");
  EXPECT_EQ(answer.error().params, (ErrorParams{{"output", "ERROR: Unable to write to yt-dlp\n"}}));
  put_tool(kYtdlp, {"exit", "100"});
  EXPECT_EQ(ask("update_ytdlp"),
            commands::Answer(std::unexpected(std::string("yt-dlp 更新失败："))));
  EXPECT_FALSE(last_updated());
}

TEST_F(Installs, ASelfUpdateIsBoundedAndNotHeldByWhatItLeavesRunning) {
  const Config config = server_.config();
  const ToolSources sources{config, native, std::chrono::milliseconds(300)};
  put_tool(kYtdlp, {"close-outputs", "sleep", "30000"});
  auto hung = update_ytdlp(sources);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().message(), "yt-dlp 更新失败：更新在 300 毫秒内没有结束");
  EXPECT_EQ(hung.error().code(), "tools.self_update_timeout");
  EXPECT_EQ(hung.error().params(), (ErrorParams{{"seconds", "0.3"}}));
  EXPECT_FALSE(last_updated());

  const auto helper = profile_.root() / "helper";
  put_tool(kYtdlp, {"helper", "30000", path_to_utf8(helper), "out", "updated\n"});
  EXPECT_EQ(update_ytdlp({config, native}).value(), "yt-dlp 已更新");
  EXPECT_TRUE(last_updated());
  const auto pid = support::read_pid(helper);
  ASSERT_TRUE(pid);
  support::end_process(*pid);
}

TEST_F(Installs, ASettingsFileThatCannotBeReadFailsTheUpdateAfterTheSelfUpdate) {
  const auto update_args = profile_.root() / "update-args";
  put_tool(kYtdlp, {"record-args", path_to_utf8(update_args)});
  fs::create_directories(profile_.data_dir() / "settings.json");  // the system cannot read it
  auto answer = ask("update_ytdlp");
  ASSERT_FALSE(answer);
  EXPECT_FALSE(answer.error().empty());
  EXPECT_TRUE(fs::exists(update_args));
}

TEST_F(Installs, ASettingsFileOfNoRecordIsMovedAsideAndTheUpdateRecorded) {
  put_tool(kYtdlp, {"exit", "0"});
  support::write_text(profile_.data_dir() / "settings.json", "{ broken");
  EXPECT_TRUE(ask("update_ytdlp")) << "the defaults take the time of the update";
  EXPECT_TRUE(last_updated());
  EXPECT_EQ(support::read_text(storage::set_aside_files().back().moved_to), "{ broken");
}

TEST_F(Installs, UpdateFfmpegInstallsOrReplaces) {
  EXPECT_EQ(ask("update_ffmpeg"), Json("FFmpeg 已安装"));
  EXPECT_FALSE(last_updated());
  support::write_text(bin() / kFfmpeg, "old build");
  EXPECT_EQ(ask("update_ffmpeg"), Json("FFmpeg 已更新"));
  EXPECT_TRUE(last_updated());
  EXPECT_EQ(support::read_text(bin() / kFfmpeg), support::kFakeFfmpeg);
  EXPECT_EQ(server_.count(ffmpeg_), 2);
}

TEST_F(Installs, AFolderInTheWayOfAnUpdateGivesTheSystemsError) {
  fs::create_directories(bin() / kFfmpeg);
  auto answer = ask("update_ffmpeg");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), support::system_error_text("Is a directory", 21, 5));
}

TEST_F(Installs, AConnectionLostHalfWayLeavesNoToolFileBehind) {
  for (const std::string& path : {ytdlp_, quickjs_, ffmpeg_}) {
    TempProfile fresh;
    ReleaseServer server;
    server.publish(native, support::kFakeYtdlp + std::string(100000, '#'), support::kFakeQjs,
                   support::kFakeFfmpeg);
    auto reply = with_body("");
    reply.hang_up_half_way = true;
    const std::string ffmpeg_member = "x/bin/" + std::string(native.ffmpeg_member);
    reply.body =
        path == ytdlp_ ? support::kFakeYtdlp + std::string(100000, '#')
        : path == quickjs_
            ? support::build_zip({{std::string(native.quickjs_member), std::string(100000, 'q')}})
            : ffmpeg_archive({{ffmpeg_member, "mpeg"}});
    server.reply(path, reply);
    const ToolSources sources{server.config(), native};
    if (path != ytdlp_) support::write_text(fresh.bin_dir() / kYtdlp, "present");
    if (path == ffmpeg_) support::write_text(fresh.bin_dir() / kQuickjs, "present");

    EXPECT_FALSE(init_ytdlp(sources)) << path;
    fs::create_directories(fresh.bin_dir());
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fresh.bin_dir())) ++files;
    EXPECT_EQ(files, path == ytdlp_ ? 0u : (path == quickjs_ ? 1u : 2u)) << path;
  }
}

support::Reply streaming(std::function<void(httplib::Response&)> respond) {
  support::Reply reply;
  reply.respond = std::move(respond);
  return reply;
}

TEST_F(Installs, AToolBodyTooLargeEndlessOrTricklingFailsAndLeavesNoFile) {
  const auto huge = streaming([](httplib::Response& res) {
    res.set_content_provider(uint64_t{600} << 20, "application/octet-stream",
                             [](size_t, size_t length, httplib::DataSink& sink) {
                               const std::string block(std::min<size_t>(length, 65536), '#');
                               return sink.write(block.data(), block.size());
                             });
  });
  const auto endless = streaming([](httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](size_t, httplib::DataSink& sink) {
                                       const std::string block(65536, '#');
                                       return sink.write(block.data(), block.size());
                                     });
  });
  const auto trickle = streaming([](httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](size_t, httplib::DataSink& sink) {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                       return sink.write("##", 2);
                                     });
  });
  struct Case {
    const char* name;
    support::Reply reply;
    DownloadLimits limits;
    std::string error_after_address;
  };
  const std::vector<Case> cases = {
      {"announced_past_512_mib", huge, {}, " failed: the response body is larger than 512 MiB"},
      {"endless",
       endless,
       {.tool_bytes = 4 << 20, .release_info_bytes = 4 << 20, .speed_floor = {}},
       " failed: the response body is larger than 4 MiB"},
      {"trickling",
       trickle,
       {.tool_bytes = 4 << 20,
        .release_info_bytes = 4 << 20,
        .speed_floor = {.bytes_per_second = 1024, .seconds = 2}},
       " failed: Operation too slow. Less than 1024 bytes/sec transferred the last 2 seconds"},
  };
  for (const auto& c : cases) {
    server_.reply(ytdlp_, c.reply);
    const ToolSources sources{server_.config(), native, std::chrono::minutes(5), c.limits};
    auto installed = download_ytdlp(sources);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().message(),
              "request for " + ytdlp_url(sources) + c.error_after_address)
        << c.name;
    EXPECT_EQ(tool_files(), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(Installs, AVersionRecordPastItsLimitFailsBeforeAnyArchiveIsAsked) {
  server_.reply(latest_, streaming([](httplib::Response& res) {
                  res.set_chunked_content_provider("application/json",
                                                   [](size_t, httplib::DataSink& sink) {
                                                     const std::string block(65536, ' ');
                                                     return sink.write(block.data(), block.size());
                                                   });
                }));
  const ToolSources sources{
      server_.config(),
      native,
      std::chrono::minutes(5),
      {.tool_bytes = 4 << 20, .release_info_bytes = 1 << 20, .speed_floor = {}}};
  auto installed = download_quickjs(sources);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message(), "request for " + quickjs_latest_url(sources) +
                                             " failed: the response body is larger than 1 MiB");
  EXPECT_EQ(server_.count(quickjs_), 0);
}

TEST_F(Installs, AnFfmpegAssetAtAPlainHttpAddressIsRefused) {
  support::TestServer plain(support::TestServer::Scheme::Http);
  plain.routes().Get(".*", [](const auto&, auto& res) { res.set_content("x", "text/plain"); });
  plain.start();
  const std::string asset = ReleaseServer::ffmpeg_asset_name(native);
  server_.reply(
      api_, with_body(Json{
                {"assets", Json::array({{{"name", asset},
                                         {"browser_download_url", plain.origin() + "/" + asset}}})}}
                          .dump()));
  auto answer = ask("update_ffmpeg");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(
      answer.error().starts_with("request for " + plain.origin() + "/" + asset + " failed: "))
      << answer.error();
  EXPECT_EQ(plain.total_requests(), 0);
  EXPECT_FALSE(fs::exists(bin() / kFfmpeg));
}

TEST_F(Installs, TwoOverlappingStartsMakeOneRequestPerTool) {
  // The first yt-dlp download is held until the second start waits for it (or, were the
  // second to download too, until the bound passes and its request shows up here).
  auto held = with_body(support::kFakeYtdlp);
  const size_t waits_before = shared_install_waits();
  held.before = [waits_before] {
    support::eventually([&] { return shared_install_waits() > waits_before; });
  };
  server_.reply(ytdlp_, held);

  commands::AppContext context{harness_.config, harness_.events, harness_.tasks, harness_.windows};
  std::promise<commands::Answer> first, second;
  ASSERT_TRUE(commands::dispatch(context, "init_ytdlp", Json::object(),
                                 [&](commands::Answer a) { first.set_value(std::move(a)); }));
  ASSERT_TRUE(commands::dispatch(context, "init_ytdlp", Json::object(),
                                 [&](commands::Answer a) { second.set_value(std::move(a)); }));
  EXPECT_EQ(first.get_future().get(), Json(true));
  EXPECT_EQ(second.get_future().get(), Json(true));
  harness_.tasks.drain();

  for (const auto& path : {ytdlp_, latest_, quickjs_, api_, ffmpeg_})
    EXPECT_EQ(server_.count(path), 1) << path;
}

TEST(WindowsInstalls, TheWindowsProfileFetchesAndUnpacksItsOwnFiles) {
  TempProfile profile;
  ReleaseServer server;
  const auto& windows = windows_profile();
  server.publish(windows, "yt-dlp for windows", "qjs for windows", "ffmpeg for windows");
  const auto quickjs_zip = ReleaseServer::quickjs_path(windows, "2024-01-13");
  server.reply(quickjs_zip,
               with_body(support::build_zip({{"quickjs/", "", true},
                                             {"quickjs/qjs.exe", "qjs for windows"},
                                             {"quickjs/libwinpthread-1.dll", "dll one"},
                                             {"quickjs/libgcc.dll", "dll two"}})));
  const ToolSources sources{server.config(), windows};

  ASSERT_TRUE(init_ytdlp(sources));
  EXPECT_EQ(server.requests(),
            (std::vector<std::string>{"/yt-dlp/yt-dlp/releases/latest/download/yt-dlp.exe",
                                      ReleaseServer::latest_path(), quickjs_zip,
                                      ReleaseServer::ffmpeg_api_path(),
                                      "/dl/ffmpeg-master-latest-win64-gpl.zip"}));
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(profile.bin_dir()))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"ffmpeg.exe", "ffprobe.exe", "libgcc.dll",
                                             "libwinpthread-1.dll", "quickjs.exe", "yt-dlp.exe"}));
  EXPECT_EQ(support::read_text(profile.bin_dir() / "quickjs.exe"), "qjs for windows");
  EXPECT_EQ(support::read_text(profile.bin_dir() / "ffmpeg.exe"), "ffmpeg for windows");

  server.reply(
      ReleaseServer::ffmpeg_api_path(),
      with_body(
          R"({"assets": [{"name": "ffmpeg-linux64-gpl.tar.xz", "browser_download_url": "x"}]})"));
  auto missing = update_ffmpeg(sources);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "未找到适合 Windows 的 FFmpeg 发行包");
}

}  // namespace
}  // namespace vidlark::helper_tools

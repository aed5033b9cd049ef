#include "helper_tools/tools.hpp"

#include <gtest/gtest.h>

#include "helper_tools/tool_errors.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"
#include "support/waits.hpp"
#include "util/paths.hpp"

namespace vidlark::helper_tools {
namespace {

namespace fs = std::filesystem;
namespace support = vidlark::testing;
using support::CommandHarness;
using support::TempProfile;

class ToolProbes : public ::testing::Test {
 protected:
  fs::path bin() const { return profile_.bin_dir(); }
  commands::Answer ask(std::string_view command) { return harness_.invoke(command); }

  // A stand-in tool in the tool folder that notes the arguments it was started with.
  void put_tool(std::string_view file, std::vector<std::string> steps) {
    steps.insert(steps.begin(), {"record-args", path_to_utf8(args_file())});
    support::install_stand_in(bin() / file, steps);
  }
  std::vector<std::string> recorded_args() const {
    const std::string raw = support::read_text(args_file());
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(raw.substr(start, end - start));
    return args;
  }

  const platform::ToolProfile& names_ = platform::native_profile();
  TempProfile profile_;
  CommandHarness harness_;

 private:
  fs::path args_file() const { return profile_.root() / "tool-args"; }
};

struct ProbeCase {
  const char* name;
  std::vector<std::string> steps;
  Json answer;
};

TEST_F(ToolProbes, AFreshProfileHasNoToolsAndGetsItsToolFolder) {
  ASSERT_FALSE(fs::exists(profile_.data_dir()));
  for (const char* command : {"get_ytdlp_version", "get_quickjs_version", "get_ffmpeg_version"}) {
    EXPECT_EQ(ask(command), Json("未安装")) << command;
  }
  EXPECT_TRUE(fs::is_directory(bin()));
  EXPECT_FALSE(check_binaries());
}

TEST_F(ToolProbes, ADeletedToolFolderIsMadeAgain) {
  ASSERT_TRUE(get_bin_dir());
  fs::remove_all(bin());
  EXPECT_EQ(ask("get_ffmpeg_version"), Json("未安装"));
  EXPECT_TRUE(fs::is_directory(bin()));
}

TEST_F(ToolProbes, AToolFolderThatCannotBeMadeIsAnError) {
  fs::create_directories(profile_.data_dir());
  support::write_text(bin(), "a file where the folder belongs");
  auto answer = ask("get_ytdlp_version");
  ASSERT_FALSE(answer);
  // libstdc++ reports the folder call's failure as a C library error on both systems.
  EXPECT_EQ(answer.error(), "Not a directory (os error 20)");
  EXPECT_FALSE(check_binaries());
}

TEST_F(ToolProbes, YtdlpAnswers) {
  const ProbeCase cases[] = {
      // Must see the end of its input at once.
      {"first line of its output", {"stdin", "out", "2024.03.10\r\n"}, "2024.03.10"},
      {"no output", {"exit", "0"}, ""},
      {"a failing exit", {"out", "2024.03.10\n", "exit", "1"}, "未知"},
      {"only standard error", {"err", "2024.03.10\n"}, ""},
  };
  for (const auto& c : cases) {
    put_tool(names_.ytdlp_file, c.steps);
    EXPECT_EQ(ask("get_ytdlp_version"), c.answer) << c.name;
    EXPECT_EQ(recorded_args(), std::vector<std::string>{"--version"}) << c.name;
  }
}

TEST_F(ToolProbes, FfmpegAnswers) {
  const ProbeCase cases[] = {
      {"first line of its output",
       {"out", "ffmpeg version 6.0 Copyright (c) 2000-2023\r\nbuilt with gcc\n"},
       "ffmpeg version 6.0 Copyright (c) 2000-2023"},
      {"standard error when the output is empty",
       {"err", "ffmpeg version 5.1 on stderr\nsecond\n"},
       "ffmpeg version 5.1 on stderr"},
      {"a failing exit", {"out", "ffmpeg version 6.0\n", "exit", "1"}, "未安装"},
      {"an empty first line", {"out", "\nsecond line\n"}, "未安装"},
  };
  for (const auto& c : cases) {
    put_tool(names_.ffmpeg_file, c.steps);
    EXPECT_EQ(ask("get_ffmpeg_version"), c.answer) << c.name;
    EXPECT_EQ(recorded_args(), std::vector<std::string>{"-version"}) << c.name;
  }
}

TEST_F(ToolProbes, QuickjsIsInstalledWhenAnyFileHasItsName) {
  support::write_text(bin() / names_.quickjs_file, "");
  EXPECT_EQ(ask("get_quickjs_version"), Json("已安装"));
}

TEST_F(ToolProbes, AFolderNamedLikeAToolIsPresentButGivesTheSystemsError) {
  fs::create_directories(bin() / names_.ffmpeg_file);
  auto answer = ask("get_ffmpeg_version");
  ASSERT_FALSE(answer);
  // Wine refuses to start a folder with ERROR_INVALID_HANDLE, Windows with access denied.
  EXPECT_EQ(answer.error(), support::system_error_text("Permission denied", 13,
                                                       support::running_under_wine() ? 6 : 5));

  support::write_text(bin() / names_.ytdlp_file, "");
  support::write_text(bin() / names_.quickjs_file, "");
  EXPECT_TRUE(check_binaries());
}

TEST_F(ToolProbes, AnEmptyToolFileIsPresentButCannotStart) {
  support::write_executable(bin() / names_.ytdlp_file, "");
  auto answer = ask("get_ytdlp_version");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), support::system_error_text("Exec format error", 8, 193));
}

TEST_F(ToolProbes, AProbeThatDoesNotEndInTimeIsKilledAndAnError) {
  const auto pid_file = profile_.root() / "pid";
  const std::string pid_step = path_to_utf8(pid_file);
  const ProbeCase cases[] = {
      {"sleeps", {"pid-file", pid_step, "sleep", "60000"}, nullptr},
      {"closes its outputs and sleeps",
       {"pid-file", pid_step, "close-outputs", "sleep", "60000"},
       nullptr},
      {"prints without end", {"pid-file", pid_step, "endless", "out", "2024.03.10\n"}, nullptr},
  };
  for (const auto& c : cases) {
    put_tool(names_.ytdlp_file, c.steps);
    const auto pid = support::pid_written_before_timeout(
        pid_file, std::chrono::milliseconds(300), [&](std::chrono::milliseconds timeout) {
          auto answer = get_ytdlp_version(platform::native_profile(),
                                          {.timeout = timeout, .max_output_bytes = 64 * 1024});
          ASSERT_FALSE(answer) << c.name;
          EXPECT_EQ(answer.error().message(),
                    "yt-dlp 的版本查询在 " + duration_text(timeout) + "内没有结束")
              << c.name;
          EXPECT_EQ(answer.error().code(), "tools.probe_timeout") << c.name;
          EXPECT_EQ(answer.error().params(),
                    (ErrorParams{{"tool", "yt-dlp"}, {"seconds", seconds_param(timeout)}}))
              << c.name;
        });
    ASSERT_TRUE(pid) << c.name << ": the probe never got to name itself";
    EXPECT_FALSE(support::process_still_exists(*pid)) << c.name;  // ended and reaped
  }
}

TEST_F(ToolProbes, AProbeKeepsTheFirstBytesOfALongAnswer) {
  put_tool(names_.ffmpeg_file, {"out", "ffmpeg version 7\n", "fill", "out", "10000000", "x"});
  EXPECT_EQ(get_ffmpeg_version(platform::native_profile(),
                               {.timeout = std::chrono::seconds(30), .max_output_bytes = 64})
                .value(),
            "ffmpeg version 7");
  put_tool(names_.ytdlp_file, {"out", "2024.03.10", "fill", "out", "10000000", "x"});
  EXPECT_EQ(get_ytdlp_version(platform::native_profile(),
                              {.timeout = std::chrono::seconds(30), .max_output_bytes = 4})
                .value(),
            "2024");
}

TEST_F(ToolProbes, AHelperLeftRunningByTheToolDoesNotHoldTheAnswer) {
  const auto helper = profile_.root() / "helper";
  put_tool(names_.ytdlp_file, {"helper", "60000", path_to_utf8(helper), "out", "2024.03.10\n"});
  EXPECT_EQ(ask("get_ytdlp_version"), Json("2024.03.10"));
  const auto pid = support::read_pid(helper);
  ASSERT_TRUE(pid);
  support::end_process(*pid);
}

TEST(ProbeMessages, NameTheLimitInItsLargestWholeUnit) {
  using namespace std::chrono_literals;
  EXPECT_EQ(duration_text(30s), "30 秒");
  EXPECT_EQ(duration_text(5min), "5 分钟");
  EXPECT_EQ(duration_text(90s), "90 秒");
  EXPECT_EQ(duration_text(300ms), "300 毫秒");
}

TEST_F(ToolProbes, TheOtherSystemsProfileUsesItsOwnFileNames) {
  const auto& other =
      names_.system_name == "Windows" ? platform::linux_profile() : platform::windows_profile();
  put_tool(other.ytdlp_file, {"out", "2025.01.01\n"});
  put_tool(other.ffmpeg_file, {"out", "ffmpeg version w\n"});
  EXPECT_EQ(get_ytdlp_version(other).value(), "2025.01.01");
  EXPECT_EQ(get_ffmpeg_version(other).value(), "ffmpeg version w");
  EXPECT_EQ(get_quickjs_version(other).value(), "未安装");
  EXPECT_EQ(get_quickjs_path(other).value(), bin() / other.quickjs_file);
  EXPECT_EQ(get_ffmpeg_path(other).value(), bin() / other.ffmpeg_file);
  EXPECT_FALSE(check_binaries(other));
  support::write_text(bin() / other.quickjs_file, "");
  EXPECT_TRUE(check_binaries(other));
  EXPECT_EQ(ask("get_ytdlp_version"), Json("未安装"));  // not under this system's names
}

}  // namespace
}  // namespace vidlark::helper_tools

#include "helper_tools/tools.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include "support/temp_profile.hpp"
#include "support/waits.hpp"

namespace vidlark::helper_tools {
namespace {

namespace fs = std::filesystem;
namespace support = vidlark::testing;
using support::CommandHarness;
using support::TempProfile;
using support::write_executable;

class ToolProbes : public ::testing::Test {
 protected:
  fs::path bin() const { return profile_.bin_dir(); }
  commands::Answer ask(std::string_view command) { return harness_.invoke(command); }

  TempProfile profile_;
  CommandHarness harness_;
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
  EXPECT_EQ(answer.error(), "Not a directory (os error 20)");
  EXPECT_FALSE(check_binaries());
}

TEST_F(ToolProbes, YtdlpAnswers) {
  struct Case {
    const char* script;
    Json answer;
  };
  const Case cases[] = {
      // Refuses anything but the one probe argument, and must see end of input at once.
      {"[ \"$#\" = 1 ] && [ \"$1\" = --version ] || exit 3\ncat\nprintf '2024.03.10\\r\\n'\n",
       "2024.03.10"},
      {"exit 0\n", ""},
      {"echo 2024.03.10\nexit 1\n", "未知"},
      {"echo 2024.03.10 >&2\n", ""},
  };
  for (const auto& c : cases) {
    write_executable(bin() / "yt-dlp", std::string("#!/bin/sh\n") + c.script);
    EXPECT_EQ(ask("get_ytdlp_version"), c.answer) << c.script;
  }
}

TEST_F(ToolProbes, FfmpegAnswers) {
  struct Case {
    const char* script;
    Json answer;
  };
  const Case cases[] = {
      {"[ \"$#\" = 1 ] && [ \"$1\" = -version ] || exit 3\n"
       "printf 'ffmpeg version 6.0 Copyright (c) 2000-2023\\r\\nbuilt with gcc\\n'\n",
       "ffmpeg version 6.0 Copyright (c) 2000-2023"},
      {"echo 'ffmpeg version 5.1 on stderr' >&2\necho second >&2\n",
       "ffmpeg version 5.1 on stderr"},
      {"echo 'ffmpeg version 6.0'\nexit 1\n", "未安装"},
      {"echo\necho second line\n", "未安装"},
  };
  for (const auto& c : cases) {
    write_executable(bin() / "ffmpeg", std::string("#!/bin/sh\n") + c.script);
    EXPECT_EQ(ask("get_ffmpeg_version"), c.answer) << c.script;
  }
}

TEST_F(ToolProbes, QuickjsIsInstalledWhenAnyFileHasItsName) {
  support::write_text(bin() / "quickjs", "");
  EXPECT_EQ(ask("get_quickjs_version"), Json("已安装"));
}

TEST_F(ToolProbes, AFolderNamedLikeAToolIsPresentButGivesTheSystemsError) {
  fs::create_directories(bin() / "ffmpeg");
  auto answer = ask("get_ffmpeg_version");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Permission denied (os error 13)");

  support::write_text(bin() / "yt-dlp", "");
  support::write_text(bin() / "quickjs", "");
  EXPECT_TRUE(check_binaries());
}

TEST_F(ToolProbes, AnEmptyToolFileIsPresentButCannotStart) {
  write_executable(bin() / "yt-dlp", "");
  auto answer = ask("get_ytdlp_version");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Exec format error (os error 8)");
}

TEST_F(ToolProbes, AProbeThatDoesNotEndInTimeIsKilledAndAnError) {
  struct Case {
    const char* name;
    const char* body;
  };
  const Case cases[] = {
      {"sleeps", "exec sleep 60"},
      {"closes its pipes and sleeps", "exec >&- 2>&-\nexec sleep 60"},
      {"prints without end", "exec yes 2024.03.10"},
  };
  for (const auto& c : cases) {
    write_executable(bin() / "yt-dlp", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\n" +
                                           std::string(c.body) + "\n");
    const auto pid = support::pid_written_before_timeout(
        bin() / "pid", std::chrono::milliseconds(300), [&](std::chrono::milliseconds timeout) {
          auto answer = get_ytdlp_version(platform::native_profile(),
                                          {.timeout = timeout, .max_output_bytes = 64 * 1024});
          ASSERT_FALSE(answer) << c.name;
          EXPECT_EQ(answer.error().message(),
                    "yt-dlp 的版本查询在 " + duration_text(timeout) + "内没有结束")
              << c.name;
        });
    ASSERT_TRUE(pid) << c.name << ": the probe never got to name itself";
    EXPECT_NE(::kill(static_cast<pid_t>(*pid), 0), 0) << c.name;  // already reaped
  }
}

TEST_F(ToolProbes, AProbeKeepsTheFirstBytesOfALongAnswer) {
  write_executable(bin() / "ffmpeg",
                   "#!/bin/sh\necho 'ffmpeg version 7'\nhead -c 10000000 /dev/zero\n");
  EXPECT_EQ(get_ffmpeg_version(platform::native_profile(),
                               {.timeout = std::chrono::seconds(30), .max_output_bytes = 64})
                .value(),
            "ffmpeg version 7");
  write_executable(bin() / "yt-dlp", "#!/bin/sh\nprintf 2024.03.10; head -c 10000000 /dev/zero\n");
  EXPECT_EQ(get_ytdlp_version(platform::native_profile(),
                              {.timeout = std::chrono::seconds(30), .max_output_bytes = 4})
                .value(),
            "2024");
}

TEST_F(ToolProbes, AHelperLeftRunningByTheToolDoesNotHoldTheAnswer) {
  write_executable(bin() / "yt-dlp", "#!/bin/sh\nsleep 60 &\necho 2024.03.10\n");
  EXPECT_EQ(ask("get_ytdlp_version"), Json("2024.03.10"));
}

TEST(ProbeMessages, NameTheLimitInItsLargestWholeUnit) {
  using namespace std::chrono_literals;
  EXPECT_EQ(duration_text(30s), "30 秒");
  EXPECT_EQ(duration_text(5min), "5 分钟");
  EXPECT_EQ(duration_text(90s), "90 秒");
  EXPECT_EQ(duration_text(300ms), "300 毫秒");
}

TEST_F(ToolProbes, TheWindowsProfileUsesItsOwnFileNames) {
  const auto& windows = platform::windows_profile();
  write_executable(bin() / "yt-dlp.exe", "#!/bin/sh\necho 2025.01.01\n");
  write_executable(bin() / "ffmpeg.exe", "#!/bin/sh\necho 'ffmpeg version w'\n");
  EXPECT_EQ(get_ytdlp_version(windows).value(), "2025.01.01");
  EXPECT_EQ(get_ffmpeg_version(windows).value(), "ffmpeg version w");
  EXPECT_EQ(get_quickjs_version(windows).value(), "未安装");
  EXPECT_EQ(get_quickjs_path(windows).value(), bin() / "quickjs.exe");
  EXPECT_EQ(get_ffmpeg_path(windows).value(), bin() / "ffmpeg.exe");
  EXPECT_FALSE(check_binaries(windows));
  support::write_text(bin() / "quickjs.exe", "");
  EXPECT_TRUE(check_binaries(windows));
  EXPECT_EQ(ask("get_ytdlp_version"), Json("未安装"));  // the native names are Linux's
}

}  // namespace
}  // namespace vidlark::helper_tools

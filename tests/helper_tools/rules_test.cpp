// Pure rules of the tool installs, run with both platform profiles.

#include <gtest/gtest.h>

#include "helper_tools/archive.hpp"
#include "helper_tools/install.hpp"
#include "helper_tools/tools.hpp"

namespace vidlark::helper_tools {
namespace {

using platform::linux_profile;
using platform::windows_profile;

struct EntryCase {
  const char* stored_name;
  const char* saved_as;  // nullptr: not saved
  bool wanted;
};

void expect_decisions(const ExtractRule& rule, std::initializer_list<EntryCase> cases) {
  for (const auto& c : cases) {
    const auto decision = decide_entry(rule, c.stored_name);
    if (!c.saved_as) {
      EXPECT_FALSE(decision) << c.stored_name << " saved as " << decision->save_as;
      continue;
    }
    ASSERT_TRUE(decision) << c.stored_name;
    EXPECT_EQ(decision->save_as, c.saved_as) << c.stored_name;
    EXPECT_EQ(decision->wanted, c.wanted) << c.stored_name;
  }
}

TEST(ExtractRules, QuickjsOnWindows) {
  expect_decisions(quickjs_rule(windows_profile()),
                   {
                       {"qjs.exe", "quickjs.exe", true},
                       {"quickjs/qjs.exe", "quickjs.exe", true},
                       {"quickjs/libwinpthread-1.dll", "libwinpthread-1.dll", false},
                       {"a/b/zlib1.dll", "zlib1.dll", false},
                       {"QJS.EXE", nullptr, false},  // the test is case-sensitive
                       {"LIB.DLL", nullptr, false},
                       {"quickjs/", nullptr, false},   // folder entry
                       {"quickjs\\", nullptr, false},  // folder entry, backslash form
                       {"run-test262.exe", nullptr, false},
                       {"x\\..\\evil.dll", nullptr, false},  // would leave the tool folder
                       {"c:evil.dll", nullptr, false},
                   });
}

TEST(ExtractRules, QuickjsOnLinux) {
  expect_decisions(quickjs_rule(linux_profile()), {
                                                      {"qjs", "quickjs", true},
                                                      {"run-test262", nullptr, false},
                                                      {"qjs.exe", nullptr, false},
                                                      {"lib.dll", nullptr, false},
                                                      {"QJS", nullptr, false},
                                                  });
}

TEST(ExtractRules, FfmpegOnWindows) {
  expect_decisions(ffmpeg_rule(windows_profile()),
                   {
                       {"ffmpeg-win64-gpl/bin/ffmpeg.exe", "ffmpeg.exe", true},
                       {"bin/FFmpeg.exe", "FFmpeg.exe", true},  // ASCII case ignored, spelling kept
                       {"FFMPEG.EXE", "FFMPEG.EXE", true},
                       {"bin\\ffmpeg.exe", nullptr, false},  // "\" is no separator in archives
                       {"bin/ffprobe.exe", "ffprobe.exe", false},
                       {"bin/FFprobe.EXE", "FFprobe.EXE", false},
                       {"bin/ffplay.exe", nullptr, false},
                       {"bin/ffmpeg.exe/", nullptr, false},
                       {"bin/ffmpeg.dll", nullptr, false},
                   });
}

TEST(ExtractRules, FfmpegOnLinux) {
  expect_decisions(ffmpeg_rule(linux_profile()),
                   {
                       {"ffmpeg-linux64-gpl/bin/ffmpeg", "ffmpeg", true},
                       {"ffmpeg-linux64-gpl/bin/FFmpeg", nullptr, false},
                       {"bin/ffmpeg.exe", nullptr, false},
                       {"bin/ffprobe", "ffprobe", false},
                       {"bin/ffplay", nullptr, false},
                   });
}

Json assets(std::initializer_list<const char*> names) {
  Json list = Json::array();
  for (const char* name : names)
    list.push_back({{"name", name}, {"browser_download_url", std::string("u/") + name}});
  return {{"assets", list}};
}

struct AssetCase {
  const char* what;
  Json release;
  const char* chosen;  // nullptr: none
};

void expect_choices(const platform::ToolProfile& profile, const std::vector<AssetCase>& cases) {
  for (const auto& c : cases) {
    const auto asset = choose_ffmpeg_asset(c.release, profile);
    if (!c.chosen) {
      EXPECT_FALSE(asset) << c.what << ": chose " << asset->name;
      continue;
    }
    ASSERT_TRUE(asset) << c.what;
    EXPECT_EQ(asset->name, c.chosen) << c.what;
    EXPECT_EQ(asset->url, std::string("u/") + c.chosen) << c.what;
  }
}

TEST(FfmpegAssetChoice, Windows) {
  expect_choices(
      windows_profile(),
      {
          {"shared build passed over",
           assets({"ffmpeg-win64-gpl-shared.zip", "ffmpeg-win64-gpl.zip", "ffmpeg-win64-lgpl.zip"}),
           "ffmpeg-win64-gpl.zip"},
          {"lgpl contains gpl", assets({"ffmpeg-win64-lgpl.zip", "ffmpeg-win64-gpl.zip"}),
           "ffmpeg-win64-lgpl.zip"},
          {"upper-case name", assets({"FFMPEG-WIN64-GPL.ZIP"}), "FFMPEG-WIN64-GPL.ZIP"},
          {"only Linux tarballs and shared builds",
           assets({"ffmpeg-linux64-gpl.tar.xz", "ffmpeg-win64-gpl-shared.zip"}), nullptr},
          {"second pass takes another non-shared zip",
           assets({"ffmpeg-win64-gpl-shared.zip", "ffmpeg-winarm64-lgpl.zip", "other.zip"}),
           "ffmpeg-winarm64-lgpl.zip"},
          {"first pass wins over an earlier second-pass hit",
           assets({"other.zip", "ffmpeg-win64-gpl.zip"}), "ffmpeg-win64-gpl.zip"},
          {"bad assets passed over",
           Json{{"assets", Json::array({{{"name", 5}, {"browser_download_url", "u/x"}},
                                        {{"name", "ffmpeg-win64-gpl.zip"}},
                                        "text",
                                        {{"name", "ffmpeg-win64-gpl.zip"},
                                         {"browser_download_url", "u/ffmpeg-win64-gpl.zip"}}})}},
           "ffmpeg-win64-gpl.zip"},
          {"assets not an array", Json{{"assets", {{"name", "ffmpeg-win64-gpl.zip"}}}}, nullptr},
          {"no assets", Json::object(), nullptr},
          {"not an object", Json::array(), nullptr},
      });
}

TEST(FfmpegAssetChoice, Linux) {
  expect_choices(
      linux_profile(),
      {
          {"the non-shared linux64 GPL tarball among a release's other builds",
           assets({"ffmpeg-master-latest-win64-gpl.zip",
                   "ffmpeg-master-latest-linux64-gpl-shared.tar.xz",
                   "ffmpeg-master-latest-linux64-gpl.tar.xz",
                   "ffmpeg-master-latest-linux64-lgpl.tar.xz"}),
           "ffmpeg-master-latest-linux64-gpl.tar.xz"},
          {"Windows zips only", assets({"ffmpeg-win64-gpl.zip", "ffmpeg-win64-lgpl.zip"}), nullptr},
          {"second pass", assets({"ffmpeg-linuxarm64-gpl.tar.xz"}), "ffmpeg-linuxarm64-gpl.tar.xz"},
      });
}

TEST(ReleaseUrls, BuiltFromTheConfiguredOrigins) {
  Config config;
  config.ytdlp_release_origin = "https://a.test";
  config.quickjs_release_origin = "https://b.test";
  config.github_api_origin = "https://c.test";
  config.ffmpeg_builds_owner = "someone";
  const ToolSources windows{config, windows_profile()};
  EXPECT_EQ(ytdlp_url(windows), "https://a.test/yt-dlp/yt-dlp/releases/latest/download/yt-dlp.exe");
  EXPECT_EQ(quickjs_latest_url(windows), "https://b.test/quickjs/binary_releases/LATEST.json");
  EXPECT_EQ(quickjs_archive_url(windows, "2024-01-13"),
            "https://b.test/quickjs/binary_releases/quickjs-win-x86_64-2024-01-13.zip");
  EXPECT_EQ(ffmpeg_release_url(windows),
            "https://c.test/repos/someone/FFmpeg-Builds/releases/latest");
  const ToolSources linux{config, linux_profile()};
  EXPECT_EQ(ytdlp_url(linux), "https://a.test/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux");
  EXPECT_EQ(quickjs_archive_url(linux, "2024-01-13"),
            "https://b.test/quickjs/binary_releases/quickjs-linux-x86_64-2024-01-13.zip");
}

TEST(ReleaseUrls, AVersionStaysInsideItsPathSegment) {
  Config config;
  config.quickjs_release_origin = "https://b.test";
  EXPECT_EQ(quickjs_archive_url({config, windows_profile()}, "1/../../x?y#z @%"),
            "https://b.test/quickjs/binary_releases/"
            "quickjs-win-x86_64-1%2F..%2F..%2Fx%3Fy%23z%20%40%25.zip");
}

TEST(VersionTexts, YtdlpAndFfmpegProbes) {
  using platform::CapturedOutput;
  const auto probe = [](int code, std::string out, std::string err) {
    return CapturedOutput{{code}, std::move(out), std::move(err)};
  };
  EXPECT_EQ(ytdlp_version_text(probe(0, "2024.03.10\r\n", "")), "2024.03.10");
  EXPECT_EQ(ytdlp_version_text(probe(0, "", "")), "");
  EXPECT_EQ(ytdlp_version_text(probe(0, "\xc2\xa0 1.0\xff\n", "")), "1.0\xef\xbf\xbd");
  EXPECT_EQ(ytdlp_version_text(probe(1, "2024.03.10\n", "")), "未知");
  EXPECT_EQ(ytdlp_version_text(CapturedOutput{{std::nullopt}, "x", ""}), "未知");

  EXPECT_EQ(ffmpeg_version_text(probe(0, "ffmpeg version 6.0 Copyright\r\nbuilt with gcc\n", "")),
            "ffmpeg version 6.0 Copyright");
  EXPECT_EQ(ffmpeg_version_text(probe(0, "", "ffmpeg version 5.1\nmore")), "ffmpeg version 5.1");
  EXPECT_EQ(ffmpeg_version_text(probe(0, "only line", "")), "only line");
  EXPECT_EQ(ffmpeg_version_text(probe(0, "  \nsecond", "")), "未安装");
  EXPECT_EQ(ffmpeg_version_text(probe(0, "", "")), "未安装");
  EXPECT_EQ(ffmpeg_version_text(probe(1, "ffmpeg version 6.0\n", "")), "未安装");
}

}  // namespace
}  // namespace vidlark::helper_tools

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::platform {
namespace {

namespace fs = std::filesystem;

TEST(DownloadsFolder, IsTheUserDirThenTheHomeDownloadsFolderThenNone) {
  struct Case {
    const char* name;
    const char* user_dirs;  // nullptr: no user-dirs.dirs at all
    bool home_downloads_exists;
    const char* expected;  // below the test's home folder; nullptr: ""
  };
  const Case cases[] = {
      {"user dir", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", true, "Fetched"},
      {"no user dirs file", nullptr, true, "Downloads"},
      {"user dirs without a download dir", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", true, "Downloads"},
      {"nothing there", nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    testing::TempProfile profile;
    const fs::path home = profile.root() / "home";
    const fs::path user_dirs = profile.root() / "config" / "user-dirs.dirs";
    fs::remove(user_dirs);
    if (c.user_dirs) testing::write_text(user_dirs, c.user_dirs);
    if (!c.home_downloads_exists) fs::remove(profile.downloads());
    EXPECT_EQ(downloads_dir(), c.expected ? (home / c.expected).string() : "") << c.name;
    EXPECT_EQ(home_dir(), home.string()) << c.name;
  }
}

}  // namespace
}  // namespace vidlark::platform

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_uri.hpp"
#include "support/temp_profile.hpp"
#include "support/waits.hpp"

namespace vidlark::shell {
namespace {

TEST(FileUri, EncodesEverythingThatCouldSplitOrReadAsAnOption) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/Downloads", "file:///home/u/Downloads"},
      {"/home/u/my videos", "file:///home/u/my%20videos"},
      {"/tmp/-rf", "file:///tmp/-rf"},
      {"/tmp/a#b?c%d", "file:///tmp/a%23b%3Fc%25d"},
      {"/tmp/视频", "file:///tmp/%E8%A7%86%E9%A2%91"},
      {"/tmp/$(x);`y`", "file:///tmp/%24%28x%29%3B%60y%60"},
  };
  for (const auto& [path, uri] : cases) EXPECT_EQ(platform::file_uri(path), uri) << path;
}

// open_in_explorer with a fake xdg-open first on PATH that records its arguments.
class OpenInExplorer : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = profile_.root() / "fake-bin";
    record_ = profile_.root() / "opened";
    testing::write_executable(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" +
                                                     record_.string() + ".tmp\"\nmv \"" +
                                                     record_.string() + ".tmp\" \"" +
                                                     record_.string() + "\"\n");
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // The handler runs detached; wait for its record to appear.
  std::string opened() {
    testing::eventually([this] { return std::filesystem::exists(record_); });
    return testing::read_text(record_);
  }

  testing::TempProfile profile_;
  testing::CommandHarness harness_;
  std::filesystem::path bin_, record_;
  std::string saved_path_;
};

TEST_F(OpenInExplorer, OpensAnExistingFolderAsOneFileUri) {
  const auto folder = profile_.root() / "my videos" / "-n";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(harness_.invoke("open_in_explorer", {{"path", folder.string()}}), Json(nullptr));
  EXPECT_EQ(opened(), "1\n" + platform::file_uri(folder) + "\n");
}

TEST_F(OpenInExplorer, AnExistingFileIsPassedAsItIs) {
  const auto file = profile_.root() / "clip.mp4";
  testing::write_text(file, "x");
  EXPECT_EQ(harness_.invoke("open_in_explorer", {{"path", file.string()}}), Json(nullptr));
  EXPECT_EQ(opened(), "1\n" + platform::file_uri(file) + "\n");
}

TEST_F(OpenInExplorer, MissingOrEmptyPathsOpenTheDownloadsFolder) {
  for (const char* path : {"", "/no/such/folder", "relative/missing"}) {
    std::filesystem::remove(record_);
    EXPECT_EQ(harness_.invoke("open_in_explorer", {{"path", path}}), Json(nullptr)) << path;
    EXPECT_EQ(opened(), "1\n" + platform::file_uri(profile_.downloads()) + "\n") << path;
  }
}

TEST_F(OpenInExplorer, WithoutADownloadsFolderTheCurrentFolderOpens) {
  std::filesystem::remove(profile_.root() / "config" / "user-dirs.dirs");
  std::filesystem::remove(profile_.downloads());
  EXPECT_EQ(harness_.invoke("open_in_explorer", {{"path", "/no/such/folder"}}), Json(nullptr));
  EXPECT_EQ(opened(), "1\n" + platform::file_uri(std::filesystem::current_path()) + "\n");
}

TEST_F(OpenInExplorer, ArgumentAndStartErrorsAreAnswered) {
  EXPECT_EQ(harness_.invoke("open_in_explorer", Json::object()).error(),
            "invalid args `path` for command `open_in_explorer`: command open_in_explorer "
            "missing required key path");
  EXPECT_FALSE(harness_.invoke("open_in_explorer", {{"path", 5}}).has_value());
  setenv("PATH", (profile_.root() / "empty").c_str(), 1);
  EXPECT_EQ(harness_.invoke("open_in_explorer", {{"path", ""}}).error(),
            "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vidlark::shell

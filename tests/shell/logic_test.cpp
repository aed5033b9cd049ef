#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/file_uri.hpp"
#include "shell/assets.hpp"
#include "shell/navigation.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::shell {
namespace {

const unsigned char kBytes[] = "x";
const Asset kAssets[] = {
    {"/index.html", kBytes, 1},       {"/splashscreen.html", kBytes, 1},
    {"/assets/main-1.js", kBytes, 1}, {"/docs/index.html", kBytes, 1},
    {"/about.html", kBytes, 1},
};

TEST(AssetResolution, FallsBackThroughHtmlIndexAndMainDocument) {
  struct Case {
    const char* request;
    const char* served;
  };
  const Case cases[] = {
      {"/splashscreen.html", "/splashscreen.html"},
      {"/assets/main-1.js", "/assets/main-1.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/", "/index.html"},
      {"/settings", "/index.html"},
      {"/history/deep/path", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/INDEX.HTML", "/index.html"},  // exact match only: case counts, then the fallback
  };
  for (const auto& c : cases) {
    const Asset* asset = resolve_asset(kAssets, c.request);
    ASSERT_NE(asset, nullptr) << c.request;
    EXPECT_EQ(asset->path, c.served) << c.request;
  }
}

TEST(AssetResolution, NothingWithoutAMainDocument) {
  const Asset only[] = {{"/splashscreen.html", kBytes, 1}};
  EXPECT_EQ(resolve_asset(only, "/settings"), nullptr);
}

TEST(AssetResolution, ContentTypeFollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/main-Dm3gP6Lq.js", "text/javascript"},
      {"/assets/style-BlVJHk77.css", "text/css"},
      {"/placeholder.png", "image/png"},
      {"/icon.SVG", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},
      {"/LICENSE", "application/octet-stream"},
      {"/a.b/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(Navigation, OnlyTheAppOriginLoadsAndUserLinksGoToTheSystem) {
  struct Case {
    NavigationRequest request;
    NavigationChoice choice;
  };
  using enum NavigationChoice;
  const Case cases[] = {
      {{.uri = "vidlark://localhost/"}, Load},
      {{.uri = "vidlark://localhost/settings?x=1"}, Load},
      {{.uri = "about:blank"}, Load},
      {{.uri = "vidlark://localhost.evil/"}, Refuse},
      {{.uri = "vidlark://other/"}, Refuse},
      {{.uri = "https://example.com/"}, Refuse},
      {{.uri = "data:text/html,x"}, Refuse},
      {{.uri = "file:///etc/passwd"}, Refuse},
      {{.uri = "https://a.test/", .link_click = true, .new_window = true, .mouse_button = 1},
       OpenExternally},
      {{.uri = "HTTP://a.test/", .link_click = true, .new_window = true, .mouse_button = 1},
       OpenExternally},
      {{.uri = "mailto:x@a.test", .link_click = true, .mouse_button = 1, .ctrl_or_shift = true},
       OpenExternally},
      {{.uri = "tel:123", .link_click = true, .mouse_button = 1, .ctrl_or_shift = true},
       OpenExternally},
      // A plain click on an outside link stays in the page, where the origin rule refuses it.
      {{.uri = "https://a.test/", .link_click = true, .mouse_button = 1}, Refuse},
      // Middle button, scripted windows and other schemes are not the user's primary click.
      {{.uri = "https://a.test/", .link_click = true, .new_window = true, .mouse_button = 2},
       Refuse},
      {{.uri = "https://a.test/", .new_window = true}, Refuse},
      {{.uri = "ftp://a.test/", .link_click = true, .new_window = true, .mouse_button = 1}, Refuse},
      {{.uri = "javascript:alert(1)", .link_click = true, .new_window = true, .mouse_button = 1},
       Refuse},
      {{.uri = "vidlark://localhost/x", .link_click = true, .new_window = true, .mouse_button = 1},
       Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_navigation(c.request), c.choice) << c.request.uri;
  }
}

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(record_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

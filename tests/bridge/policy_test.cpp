#include <gtest/gtest.h>

#include "bridge/app_windows.hpp"
#include "bridge/assets.hpp"
#include "bridge/navigation.hpp"

namespace vidlark::bridge {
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
    EXPECT_EQ(choose_navigation(c.request, kCustomSchemeOrigin), c.choice) << c.request.uri;
  }
}

TEST(Navigation, TheVirtualHostOriginIsMatchedWhole) {
  struct Case {
    const char* uri;
    NavigationChoice choice;
  };
  using enum NavigationChoice;
  const Case cases[] = {
      {"https://vidlark.example", Load},
      {"https://vidlark.example/splashscreen.html", Load},
      {"https://vidlark.example/?a=1#b", Load},
      {"https://vidlark.example.test/", Refuse},
      {"https://vidlark.example:8443/", Refuse},
      {"https://vidlark.example@evil.test/", Refuse},
      {"http://vidlark.example/", Refuse},
      {"https://evil.test/?next=https://vidlark.example/", Refuse},
      {"vidlark://localhost/", Refuse},  // the other shell's origin is not this one's
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_navigation({.uri = c.uri}, kVirtualHostOrigin), c.choice) << c.uri;
  }
  // A link to the application's own page in a new window is no address for the browser.
  EXPECT_EQ(choose_navigation({.uri = "https://vidlark.example/x",
                               .link_click = true,
                               .new_window = true,
                               .mouse_button = 1},
                              kVirtualHostOrigin),
            Refuse);
}

TEST(Navigation, PagePathIsDecodedAndLeavesQueryAndFragment) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"https://vidlark.example", "/"},
      {"https://vidlark.example/", "/"},
      {"https://vidlark.example/assets/main-1.js?v=2#top", "/assets/main-1.js"},
      {"https://vidlark.example/%E8%A7%86%E9%A2%91.png", "/视频.png"},
      {"https://vidlark.example/a%2", "/a%2"},
      {"https://vidlark.example/a%zz", "/a%zz"},
      {"https://vidlark.example.test/index.html", std::nullopt},
      {"https://evil.test/index.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(page_path(c.url, kVirtualHostOrigin), c.path) << c.url;
}

TEST(PageLoadOrder, WindowsShownAtStartLoadFirstEachGroupInTableOrder) {
  auto window = [](std::string_view label, bool visible) {
    WindowSpec spec{};
    spec.label = label;
    spec.visible = visible;
    return spec;
  };
  const WindowSpec windows[] = {window("hidden-a", false), window("shown-b", true),
                                window("hidden-c", false), window("shown-d", true)};
  std::vector<std::string_view> labels;
  for (const WindowSpec* spec : page_load_order(windows)) labels.push_back(spec->label);
  EXPECT_EQ(labels, (std::vector<std::string_view>{"shown-b", "shown-d", "hidden-a", "hidden-c"}));

  std::vector<std::string_view> app;
  for (const WindowSpec* spec : page_load_order(app_windows())) app.push_back(spec->label);
  EXPECT_EQ(app, (std::vector<std::string_view>{"splashscreen", "main"}));
}

TEST(PageAddress, OnlyTheSplashIsToldItsLanguage) {
  const auto page_of = [](std::string_view label) {
    for (const WindowSpec& spec : app_windows())
      if (spec.label == label) return spec;
    ADD_FAILURE() << "no window " << label;
    return WindowSpec{};
  };
  const WindowSpec splash = page_of("splashscreen");
  EXPECT_EQ(page_address(splash, "en"), "/splashscreen.html?lang=en");
  EXPECT_EQ(page_address(splash, "zh-CN"), "/splashscreen.html?lang=zh-CN");
  // The main page reads the settings before it draws: its address stays the one its router
  // starts from.
  EXPECT_EQ(page_address(page_of("main"), "en"), "/");
  EXPECT_EQ(
      page_path(std::string(kCustomSchemeOrigin) + page_address(splash, "en"), kCustomSchemeOrigin),
      "/splashscreen.html");
}

}  // namespace
}  // namespace vidlark::bridge

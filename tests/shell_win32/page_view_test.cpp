// The WebView2 glue against fake runtime objects: what a page posts reaches the dispatcher
// and gets one answer, assets are served as the other shell serves them, the navigation
// rule holds, and nothing is left referenced once a window closes.

#include "shell/win32/page_view.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "bridge/bridge.hpp"
#include "bridge/navigation.hpp"
#include "shell/win32/window_rules.hpp"
#include "shell_win32/fakes.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::shell::win32 {
namespace {

using testing::FakeEnvironment;
using testing::FakeWebView;
using testing::live_fakes;

const unsigned char kIndex[] = "<!doctype html><title>main</title>";
const unsigned char kScript[] = "console.log('视频')";
const unsigned char kStyle[] = "body{}";
const bridge::Asset kAssets[] = {
    {"/index.html", kIndex, sizeof(kIndex) - 1},
    {"/assets/main-1.js", kScript, sizeof(kScript) - 1},
    {"/assets/style-1.css", kStyle, sizeof(kStyle) - 1},
};

class NoFacilities : public bridge::ShellFacilities {
 public:
  void pick_folder(const std::string&, const bridge::PickFolder&, commands::Reply reply) override {
    reply(Json(nullptr));
  }
  void pick_file(const std::string&, const bridge::PickFile&, commands::Reply reply) override {
    reply(Json(nullptr));
  }
  commands::Answer open_url(const bridge::OpenUrl&) override { return Json(nullptr); }
  commands::Answer start_drag(const std::string&) override { return Json(nullptr); }
};

// The shell's side of one window as the Win32 shell wires it: messages into the page
// protocol, answers back to the same view; the main loop is turned by hand.
class PageViewTest : public ::testing::Test, public PageEvents {
 protected:
  PageViewTest() {
    table_.add("echo", commands::Runs::Sync,
               [this](commands::AppContext&, const commands::Args& args) -> commands::Answer {
                 ++dispatched_;
                 auto text = args.string("text");
                 if (!text) return std::unexpected(text.error());
                 return Json(*text);
               });
    environment_ = ComPtr<FakeEnvironment>::adopt(new FakeEnvironment);
  }

  ~PageViewTest() override {
    view_.reset();
    environment_.reset();
  }

  PageSetup setup(bool developer = false) {
    PageSetup page;
    page.assets = kAssets;
    page.origin = bridge::kVirtualHostOrigin;
    page.page = "/index.html";
    page.script = L"/* bridge */";
    page.developer_tools = developer;
    page.background = page_background(true);
    return page;
  }

  FakeWebView& open(bool developer = false) {
    view_ = std::make_unique<PageView>("main", setup(developer), *this);
    EXPECT_EQ(view_->create(environment_.get(), nullptr, RECT{0, 0, 640, 480}), S_OK);
    EXPECT_EQ(environment_->controllers.size(), 1u);
    FakeWebView& page = *environment_->controllers.back()->webview.get();
    // The bridge script's registration is confirmed, and the page loads.
    testing::turn_message_loop_until([&] { return !page.navigated.empty(); });
    return page;
  }

  void turn() {
    while (!queued_.empty()) {
      auto work = std::move(queued_.front());
      queued_.pop_front();
      work();
    }
  }

  void page_message(const std::string& label, std::string_view source,
                    std::string message) override {
    bridge_.receive(label, source, message,
                    [this](std::string envelope) { view_->post(envelope); });
  }
  void open_externally(const std::string& url) override { opened_.push_back(url); }
  void page_failed(const std::string& label, HRESULT error) override {
    failures_.push_back(label + " " + std::to_string(static_cast<long>(error)));
  }
  void page_process_failed(const std::string& label, COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                           Recovery recovery) override {
    process_failures_.push_back({label, kind, recovery});
  }
  struct ProcessFailure {
    std::string label;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    Recovery recovery;
    bool operator==(const ProcessFailure&) const = default;
  };

  vidlark::testing::TempProfile profile_;
  vidlark::testing::CommandHarness harness_;
  commands::CommandTable table_;
  NoFacilities facilities_;
  std::deque<std::function<void()>> queued_;
  bridge::Bridge bridge_{harness_.context(), table_, facilities_,
                         [this](std::function<void()> work) { queued_.push_back(std::move(work)); },
                         bridge::kVirtualHostOrigin};
  ComPtr<FakeEnvironment> environment_;
  std::unique_ptr<PageView> view_;
  int dispatched_ = 0;
  std::vector<std::string> opened_;
  std::vector<std::string> failures_;
  std::vector<ProcessFailure> process_failures_;
};

TEST_F(PageViewTest, TheControllerIsSetUpAndThePageLoadsFromTheVirtualHost) {
  FakeWebView& page = open();
  const auto& controller = *environment_->controllers.back().get();
  EXPECT_EQ(page.navigated, std::vector<std::wstring>{L"https://vidlark.example/index.html"});
  EXPECT_EQ(page.document_scripts, std::vector<std::wstring>{L"/* bridge */"});
  EXPECT_EQ(page.filters, std::vector<std::wstring>{L"https://vidlark.example/*"});
  EXPECT_EQ(controller.bounds.right, 640);
  EXPECT_EQ(controller.bounds.bottom, 480);
  EXPECT_TRUE(controller.visible);
  EXPECT_EQ(controller.background.R, 9);  // the dark page colour, before the page paints
  EXPECT_EQ(page.settings->values, (std::map<std::string, bool>{{"web messages", true},
                                                                {"status bar", false},
                                                                {"host objects", false},
                                                                {"context menus", false},
                                                                {"dev tools", false},
                                                                {"zoom", false},
                                                                {"accelerator keys", false}}));
  EXPECT_TRUE(failures_.empty());
}

TEST_F(PageViewTest, DeveloperBuildsKeepTheBrowserTools) {
  FakeWebView& page = open(/*developer=*/true);
  EXPECT_EQ(page.settings->values.count("dev tools"), 0u);
  EXPECT_EQ(page.settings->values.count("context menus"), 0u);
}

TEST_F(PageViewTest, AnInvocationReachesTheDispatcherAndGetsOneAnswer) {
  FakeWebView& page = open();
  page.post_from_page(R"({"id":7,"command":"echo","args":{"text":"视频"}})");
  EXPECT_TRUE(page.posted.empty()) << "answered inside the runtime's handler";
  turn();
  EXPECT_EQ(dispatched_, 1);
  EXPECT_EQ(page.posted, std::vector<std::string>{R"({"id":7,"ok":"视频"})"});

  // A message that is no text is still answered, with the protocol's reason.
  page.post_from_page(R"({"id":8})", {}, /*is_string=*/false);
  turn();
  ASSERT_EQ(page.posted.size(), 2u);
  EXPECT_EQ(page.posted[1], R"({"id":8,"error":"malformed invocation: missing command"})");
}

TEST_F(PageViewTest, AMessageFromAForeignDocumentIsRefusedUnrun) {
  FakeWebView& page = open();
  for (const wchar_t* source : {L"https://evil.test/", L"https://vidlark.example.test/",
                                L"about:blank", L"vidlark://localhost/index.html"}) {
    page.posted.clear();
    page.post_from_page(R"({"id":1,"command":"echo","args":{"text":"x"}})", source);
    turn();
    EXPECT_EQ(
        page.posted,
        std::vector<std::string>{
            R"({"id":null,"error":"messages are accepted only from the application's pages"})"});
  }
  EXPECT_EQ(dispatched_, 0);
}

TEST_F(PageViewTest, EmbeddedPathsAreServedWithTheirTypeAndOthersGet404) {
  FakeWebView& page = open();
  struct Case {
    const char* uri;
    int status;
    const char* type;
    std::string body;
  };
  const Case cases[] = {
      {"https://vidlark.example/", 200, "text/html", reinterpret_cast<const char*>(kIndex)},
      {"https://vidlark.example/assets/main-1.js?v=1", 200, "text/javascript",
       reinterpret_cast<const char*>(kScript)},
      {"https://vidlark.example/assets/style-1.css", 200, "text/css",
       reinterpret_cast<const char*>(kStyle)},
      // A screen path of the main page reloads the main page, as on the other shell.
      {"https://vidlark.example/history", 200, "text/html", reinterpret_cast<const char*>(kIndex)},
  };
  for (const auto& c : cases) {
    auto response = page.request(c.uri);
    ASSERT_TRUE(response) << c.uri;
    EXPECT_EQ(response->status, c.status) << c.uri;
    EXPECT_EQ(response->headers, std::string("Content-Type: ") + c.type) << c.uri;
    EXPECT_EQ(response->body, c.body) << c.uri;
  }

  // Without a main document nothing stands in for an unknown path.
  view_.reset();
  const bridge::Asset only_script[] = {{"/assets/main-1.js", kScript, sizeof(kScript) - 1}};
  PageSetup bare = setup();
  bare.assets = only_script;
  view_ = std::make_unique<PageView>("main", bare, *this);
  view_->create(environment_.get(), nullptr, RECT{});
  FakeWebView& second = *environment_->controllers.back()->webview.get();
  for (const char* uri : {"https://vidlark.example/missing.js", "https://other.test/x.js"}) {
    auto response = second.request(uri);
    ASSERT_TRUE(response) << uri;
    EXPECT_EQ(response->status, 404) << uri;
    EXPECT_TRUE(response->body.empty()) << uri;
  }
}

TEST_F(PageViewTest, NavigationStaysOnTheVirtualHost) {
  FakeWebView& page = open();
  EXPECT_TRUE(page.navigate_by_page("https://vidlark.example/splashscreen.html"));
  for (const char* uri : {"https://evil.test/", "https://vidlark.example.test/", "file:///C:/x",
                          "http://vidlark.example/"}) {
    EXPECT_FALSE(page.navigate_by_page(uri)) << uri;
  }
  EXPECT_TRUE(opened_.empty());
}

TEST_F(PageViewTest, ANewWindowIsNeverMadeAndOnlyUserLinksOfWebSchemesOpen) {
  FakeWebView& page = open();
  struct Case {
    const char* uri;
    bool by_user;
  };
  const Case cases[] = {
      {"https://a.test/page", true},      {"http://a.test/", true},      {"https://a.test/", false},
      {"file:///C:/Windows", true},       {"javascript:alert(1)", true}, {"ms-settings:", true},
      {"https://vidlark.example/", true},
  };
  for (const auto& c : cases) EXPECT_TRUE(page.ask_new_window(c.uri, c.by_user)) << c.uri;
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://a.test/page", "http://a.test/"}));
}

TEST_F(PageViewTest, AfterCloseEveryFakeIsReleased) {
  ASSERT_EQ(live_fakes(), 1);  // the environment
  FakeWebView& page = open();
  page.post_from_page(R"({"id":1,"command":"echo","args":{"text":"x"}})");
  page.request("https://vidlark.example/");
  turn();
  view_->close();
  const auto& controller = *environment_->controllers.back().get();
  EXPECT_TRUE(controller.closed);
  EXPECT_EQ(page.registered(), 0u) << "handlers left registered";
  view_->close();  // a second close is no second Close
  view_->post("{}");
  EXPECT_EQ(page.posted.size(), 1u);
  view_.reset();
  environment_->forget();
  environment_.reset();
  EXPECT_EQ(live_fakes(), 0);
}

TEST_F(PageViewTest, AWindowClosedWhileItsControllerIsMadeClosesTheLateController) {
  environment_->deferred = true;
  view_ = std::make_unique<PageView>("splashscreen", setup(), *this);
  view_->create(environment_.get(), nullptr, RECT{});
  view_->close();
  environment_->finish_pending();
  ASSERT_EQ(environment_->controllers.size(), 1u);
  EXPECT_TRUE(environment_->controllers[0]->closed);
  EXPECT_TRUE(environment_->controllers[0]->webview->navigated.empty());

  // And once the view is gone, a completion that comes later still finds nothing.
  view_ = std::make_unique<PageView>("main", setup(), *this);
  view_->create(environment_.get(), nullptr, RECT{});
  view_.reset();
  environment_->finish_pending();
  EXPECT_TRUE(environment_->controllers.back()->webview->navigated.empty());
  EXPECT_TRUE(failures_.empty());
}

// The runtime runs the script only in documents made after it confirmed the script; a page
// loaded before then would have no bridge.
TEST_F(PageViewTest, ThePageLoadsOnlyOnceTheBridgeScriptIsConfirmed) {
  view_ = std::make_unique<PageView>("main", setup(), *this);
  view_->create(environment_.get(), nullptr, RECT{});
  FakeWebView& page = *environment_->controllers.back()->webview.get();
  EXPECT_EQ(page.document_scripts, std::vector<std::wstring>{L"/* bridge */"});
  EXPECT_TRUE(page.navigated.empty()) << "navigated before the script was confirmed";
  testing::turn_message_loop_until([&] { return !page.navigated.empty(); });
  EXPECT_EQ(page.navigated, std::vector<std::wstring>{L"https://vidlark.example/index.html"});

  // A view closed before the confirmation comes loads nothing.
  view_ = std::make_unique<PageView>("main", setup(), *this);
  view_->create(environment_.get(), nullptr, RECT{});
  view_->close();
  testing::turn_message_loop();
  EXPECT_TRUE(environment_->controllers.back()->webview->navigated.empty());
  EXPECT_TRUE(failures_.empty());
}

TEST_F(PageViewTest, AScriptOrHandlerThatCannotBeAddedIsReportedAndNothingLoads) {
  const std::string failed = "main " + std::to_string(static_cast<long>(E_OUTOFMEMORY));
  environment_->script_failure = E_OUTOFMEMORY;
  view_ = std::make_unique<PageView>("main", setup(), *this);
  view_->create(environment_.get(), nullptr, RECT{});
  testing::turn_message_loop_until([&] { return !failures_.empty(); });
  EXPECT_EQ(failures_, std::vector<std::string>{failed});
  EXPECT_TRUE(environment_->controllers.back()->webview->navigated.empty());
  EXPECT_TRUE(environment_->controllers.back()->closed);

  // The third registration fails: none after it is asked for, and those before it are
  // removed again.
  failures_.clear();
  environment_->script_failure = S_OK;
  environment_->failing_registration = 3;
  view_ = std::make_unique<PageView>("main", setup(), *this);
  view_->create(environment_.get(), nullptr, RECT{});
  testing::turn_message_loop();
  const FakeWebView& page = *environment_->controllers.back()->webview.get();
  EXPECT_EQ(failures_, std::vector<std::string>{failed});
  EXPECT_EQ(page.registrations, 3);
  EXPECT_EQ(page.registered(), 0u);
  EXPECT_TRUE(page.navigated.empty());
}

// An activated window hands its keyboard focus to the page, also when the page's controller
// comes only later; a window that lost activation meanwhile does not take it back.
TEST_F(PageViewTest, FocusGoesIntoThePageOnActivationAlsoBeforeItsControllerExists) {
  const auto focus_moves = [this] { return environment_->controllers.back()->focus_moves; };
  environment_->deferred = true;
  view_ = std::make_unique<PageView>("main", setup(), *this);
  view_->create(environment_.get(), nullptr, RECT{});
  view_->focus();
  environment_->finish_pending();
  EXPECT_EQ(focus_moves(), 1);
  view_->focus();  // after Alt+Tab
  EXPECT_EQ(focus_moves(), 2);
  view_->parent_moved();
  EXPECT_EQ(environment_->controllers.back()->parent_moves, 1);

  view_ = std::make_unique<PageView>("main", setup(), *this);
  view_->create(environment_.get(), nullptr, RECT{});
  view_->focus();
  view_->focus_left();
  environment_->finish_pending();
  EXPECT_EQ(focus_moves(), 0);
}

TEST_F(PageViewTest, AControllerThatCannotBeMadeIsReported) {
  environment_->controller_failure = E_ACCESSDENIED;
  view_ = std::make_unique<PageView>("main", setup(), *this);
  view_->create(environment_.get(), nullptr, RECT{});
  EXPECT_EQ(failures_,
            std::vector<std::string>{"main " + std::to_string(static_cast<long>(E_ACCESSDENIED))});
  EXPECT_FALSE(view_->ready());
}

constexpr auto kBrowserExited = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
constexpr auto kRenderExited = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
constexpr auto kUnresponsive = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
constexpr auto kGpuExited = COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED;

TEST_F(PageViewTest, AFailedPageProcessReloadsThePageOnceThenGivesUp) {
  FakeWebView& page = open();
  page.fail_process(kRenderExited);
  EXPECT_EQ(page.reloads, 1);
  page.fail_process(kRenderExited);
  EXPECT_EQ(page.reloads, 1) << "a page that fails after its reload is reloaded for ever";
  EXPECT_EQ(process_failures_, (std::vector<ProcessFailure>{
                                   {"main", kRenderExited, Recovery::Reload},
                                   {"main", kRenderExited, Recovery::GiveUp},
                               }));
}

TEST_F(PageViewTest, AnUnresponsivePageIsReloadedOnceThenLeftToAnswer) {
  FakeWebView& page = open();
  // The runtime repeats the report every few seconds while the page stays stuck.
  for (int report = 0; report < 3; ++report) page.fail_process(kUnresponsive);
  EXPECT_EQ(page.reloads, 1);
  EXPECT_EQ(process_failures_, (std::vector<ProcessFailure>{
                                   {"main", kUnresponsive, Recovery::Reload},
                                   {"main", kUnresponsive, Recovery::None},
                                   {"main", kUnresponsive, Recovery::None},
                               }));
}

TEST_F(PageViewTest, TheBrowserEndingIsLeftToTheShellAndOtherProcessesToTheRuntime) {
  FakeWebView& page = open();
  page.fail_process(kGpuExited);
  page.fail_process(kBrowserExited);
  EXPECT_EQ(page.reloads, 0);
  EXPECT_EQ(process_failures_, (std::vector<ProcessFailure>{
                                   {"main", kGpuExited, Recovery::None},
                                   {"main", kBrowserExited, Recovery::Recreate},
                               }));
  // A closed view hears nothing more.
  view_->close();
  page.fail_process(kRenderExited);
  EXPECT_EQ(process_failures_.size(), 2u);
}

TEST(ProcessFailure, TheBrowserIsMadeAgainOnceAndTheErrorNamesTheFailure) {
  EXPECT_EQ(browser_recovery(Recovery::Recreate, false), Recovery::Recreate);
  EXPECT_EQ(browser_recovery(Recovery::Recreate, true), Recovery::GiveUp);
  EXPECT_EQ(browser_recovery(Recovery::Reload, true), Recovery::Reload);
  EXPECT_EQ(failure_log_line("main", kRenderExited, Recovery::Reload),
            "主窗口：页面进程意外退出，已重新加载页面");
  EXPECT_EQ(failure_log_line("splashscreen", kBrowserExited, Recovery::Recreate),
            "启动窗口：WebView2 浏览器进程意外退出，已重新启动 WebView2");
  EXPECT_NE(give_up_text(kBrowserExited).find("WebView2 浏览器进程意外退出"), std::string::npos);
  EXPECT_NE(give_up_text(kRenderExited).find("下次启动 Vidlark 时可以继续"), std::string::npos);
}

TEST(WindowRules, SizesScaleWithTheDpiAndTheSplashSitsInTheMiddle) {
  EXPECT_EQ(scaled(400, 96), 400);
  EXPECT_EQ(scaled(400, 144), 600);
  EXPECT_EQ(scaled(1300, 120), 1625);
  EXPECT_EQ(scaled(300, 168), 525);
  const RECT middle = centred_in(RECT{0, 40, 1920, 1080}, 600, 450);
  EXPECT_EQ(middle.left, 660);
  EXPECT_EQ(middle.top, 335);
  EXPECT_EQ(middle.right - middle.left, 600);
  // A second monitor to the left of the first.
  EXPECT_EQ(centred_in(RECT{-1280, 0, 0, 1024}, 400, 300).left, -840);
}

TEST(WindowRules, TheThemeComesFromAppsUseLightTheme) {
  EXPECT_TRUE(dark_theme_from(0));
  EXPECT_FALSE(dark_theme_from(1));
  EXPECT_FALSE(dark_theme_from(std::nullopt));
  EXPECT_TRUE(is_theme_change(L"ImmersiveColorSet"));
  EXPECT_FALSE(is_theme_change(L"Policy"));
  EXPECT_FALSE(is_theme_change(nullptr));
}

}  // namespace
}  // namespace vidlark::shell::win32

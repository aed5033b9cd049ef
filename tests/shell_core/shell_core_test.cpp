#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell_core/close_question.hpp"
#include "shell_core/page_recovery.hpp"
#include "shell_core/window_requests.hpp"

namespace vidlark::shell_core {
namespace {

using commands::DownloadsOnExit;

// Downloads are counted first; subscriptions only when no download would end and an icon
// could bring the hidden window back.
TEST(CloseStep, OnlyTheMainWindowAsksAndOnlyItCountsTheDownloadsAndSubscriptions) {
  struct Case {
    const char* name;
    const char* window;
    bool question_shown;
    size_t unfinished;
    size_t subscriptions;
    bool tray;
    CloseStep::Kind expected;
    bool counted;
    bool subscriptions_counted;
  };
  const Case cases[] = {
      {"splash before the hand-over", "splashscreen", false, 3, 1, true, CloseStep::EndApplication,
       false, false},
      {"main, nothing running", "main", false, 0, 0, true, CloseStep::Close, true, true},
      {"main, downloads running", "main", false, 2, 1, true, CloseStep::Ask, true, false},
      {"main, while the question shows", "main", true, 2, 1, true, CloseStep::BringQuestionForward,
       false, false},
      {"another window", "about", false, 2, 1, true, CloseStep::Close, false, false},
      {"main, subscriptions on beside an icon", "main", false, 0, 3, true,
       CloseStep::AskAboutSubscriptions, true, true},
      {"main, subscriptions on without an icon", "main", false, 0, 3, false, CloseStep::Close, true,
       false},
      {"main, subscriptions on, question shown", "main", true, 0, 3, true,
       CloseStep::BringQuestionForward, false, false},
  };
  for (const auto& c : cases) {
    bool counted = false;
    bool subscriptions_counted = false;
    const CloseStep step = user_close_step(
        c.window, c.question_shown,
        [&] {
          counted = true;
          return c.unfinished;
        },
        [&] {
          subscriptions_counted = true;
          return c.subscriptions;
        },
        c.tray);
    EXPECT_EQ(step.kind, c.expected) << c.name;
    EXPECT_EQ(counted, c.counted) << c.name;
    EXPECT_EQ(subscriptions_counted, c.subscriptions_counted) << c.name;
    if (c.expected == CloseStep::Ask) {
      EXPECT_EQ(step.unfinished, c.unfinished) << c.name;
    }
    if (c.expected == CloseStep::AskAboutSubscriptions) {
      EXPECT_EQ(step.subscriptions, c.subscriptions) << c.name;
    }
  }
  // A shell that counts no subscriptions closes as before.
  EXPECT_EQ(user_close_step(
                "main", false, [] { return size_t{0}; }, {}, true)
                .kind,
            CloseStep::Close);
}

TEST(CloseStep, TheApplicationEndsWithTheMainWindowOrTheLastOne) {
  EXPECT_TRUE(ends_application("main", true));
  EXPECT_FALSE(ends_application("splashscreen", true));
  EXPECT_TRUE(ends_application("splashscreen", false));
}

TEST(CloseQuestion, NamesTheCountAndOffersCancelStopAndKeepWithKeepTheDefault) {
  const CloseQuestion question = close_question(12);
  EXPECT_EQ(question.title, "关闭 Vidlark");
  EXPECT_EQ(question.heading, "还有 12 个下载未完成");
  EXPECT_EQ(question.detail, "停止这些下载，还是保留它们，下次启动时继续？");
  ASSERT_EQ(question.buttons.size(), 3u);
  EXPECT_EQ(question.buttons[0].answer, CloseAnswer::Cancel);
  EXPECT_EQ(question.buttons[0].text, "取消");
  EXPECT_EQ(question.buttons[1].answer, CloseAnswer::StopDownloads);
  EXPECT_EQ(question.buttons[1].text, "停止下载并退出");
  EXPECT_EQ(question.buttons[2].answer, CloseAnswer::KeepDownloads);
  EXPECT_EQ(question.buttons[2].text, "保留，下次继续");
  EXPECT_EQ(question.default_answer, CloseAnswer::KeepDownloads);
}

TEST(CloseQuestion, BesideATrayIconHidingIsOfferedLastAndIsTheDefault) {
  const CloseQuestion question = close_question(2, /*tray=*/true);
  ASSERT_EQ(question.buttons.size(), 4u);
  EXPECT_EQ(question.buttons[3].answer, CloseAnswer::MinimiseToTray);
  EXPECT_EQ(question.buttons[3].text, "最小化到托盘");
  EXPECT_EQ(question.default_answer, CloseAnswer::MinimiseToTray);
  EXPECT_NE(question.detail, close_question(2).detail);
  EXPECT_TRUE(hides_to_tray(CloseAnswer::MinimiseToTray));
  EXPECT_EQ(close_choice(CloseAnswer::MinimiseToTray), std::nullopt);  // nothing ends
  for (CloseAnswer other : {CloseAnswer::Cancel, CloseAnswer::StopDownloads,
                            CloseAnswer::KeepDownloads, CloseAnswer::NotShown})
    EXPECT_FALSE(hides_to_tray(other));
}

// Quitting is the keep answer: it ends no download, and is remembered as keep.
TEST(CloseQuestion, WithOnlySubscriptionsOnHidingIsTheDefaultBesideQuitAndCancel) {
  const CloseQuestion question =
      close_question_for({.kind = CloseStep::AskAboutSubscriptions, .subscriptions = 2}, true);
  EXPECT_EQ(question.title, "关闭 Vidlark");
  EXPECT_EQ(question.heading, "2 个订阅正在后台检查新视频");
  ASSERT_EQ(question.buttons.size(), 3u);
  EXPECT_EQ(question.buttons[0].answer, CloseAnswer::Cancel);
  EXPECT_EQ(question.buttons[1].answer, CloseAnswer::KeepDownloads);
  EXPECT_EQ(question.buttons[1].text, "退出");
  EXPECT_EQ(question.buttons[2].answer, CloseAnswer::MinimiseToTray);
  EXPECT_EQ(question.buttons[2].text, "最小化到托盘");
  EXPECT_EQ(question.default_answer, CloseAnswer::MinimiseToTray);
  EXPECT_EQ(question.remember, "记住我的选择");
  EXPECT_EQ(close_action_for(question.buttons[1].answer), "keep");
  // The downloads' question is still the one a step with downloads asks.
  EXPECT_EQ(close_question_for({.kind = CloseStep::Ask, .unfinished = 4}, true).heading,
            close_question(4, true).heading);
}

TEST(CloseQuestion, OnlyStopAndKeepCloseAndAQuestionNotShownKeepsTheDownloads) {
  EXPECT_EQ(close_choice(CloseAnswer::StopDownloads), DownloadsOnExit::Stop);
  EXPECT_EQ(close_choice(CloseAnswer::KeepDownloads), DownloadsOnExit::Keep);
  EXPECT_EQ(close_choice(CloseAnswer::NotShown), DownloadsOnExit::Keep);
  EXPECT_EQ(close_choice(CloseAnswer::Cancel), std::nullopt);
}

TEST(CloseQuestion, ARememberedAnswerIsActedOnAndHidingOnlyBesideAnIcon) {
  struct Case {
    const char* setting;
    bool tray;
    std::optional<CloseAnswer> expected;
  };
  const Case cases[] = {
      {"ask", true, std::nullopt},
      {"tray", true, CloseAnswer::MinimiseToTray},
      {"tray", false, std::nullopt},  // no icon to come back from: asked
      {"keep", false, CloseAnswer::KeepDownloads},
      {"stop", true, CloseAnswer::StopDownloads},
      {"", true, std::nullopt},
      {"cancel", true, std::nullopt},
      {"Keep", true, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(remembered_close_answer(c.setting, c.tray), c.expected)
        << c.setting << " tray " << c.tray;
  // Every choice remembered reads back as itself; what is no choice is never remembered.
  for (CloseAnswer answer :
       {CloseAnswer::MinimiseToTray, CloseAnswer::KeepDownloads, CloseAnswer::StopDownloads}) {
    const auto setting = close_action_for(answer);
    ASSERT_TRUE(setting);
    EXPECT_EQ(remembered_close_answer(*setting, true), answer);
  }
  EXPECT_EQ(close_action_for(CloseAnswer::Cancel), std::nullopt);
  EXPECT_EQ(close_action_for(CloseAnswer::NotShown), std::nullopt);
  EXPECT_EQ(close_question(1).remember, "记住我的选择");
}

TEST(PageRecovery, AFailedPageReloadsOnceAndTheBrowserIsMadeAgainOnce) {
  struct Case {
    PageFailure failure;
    bool reloaded;
    Recovery expected;
  };
  const Case cases[] = {
      {PageFailure::PageProcessEnded, false, Recovery::Reload},
      {PageFailure::PageProcessEnded, true, Recovery::GiveUp},
      {PageFailure::PageUnresponsive, false, Recovery::Reload},
      {PageFailure::PageUnresponsive, true, Recovery::None},
      {PageFailure::BrowserEnded, false, Recovery::Recreate},
      {PageFailure::BrowserEnded, true, Recovery::Recreate},
      {PageFailure::HelperEnded, false, Recovery::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_recovery(c.failure, c.reloaded), c.expected)
        << static_cast<int>(c.failure) << " reloaded " << c.reloaded;
  EXPECT_EQ(browser_recovery(Recovery::Recreate, false), Recovery::Recreate);
  EXPECT_EQ(browser_recovery(Recovery::Recreate, true), Recovery::GiveUp);
  EXPECT_EQ(browser_recovery(Recovery::Reload, true), Recovery::Reload);
}

TEST(PageRecovery, TheTextsNameTheWindowTheFailureAndTheEngineWhereItIsItsOwn) {
  EXPECT_EQ(failure_log_line("main", PageFailure::PageProcessEnded, Recovery::Reload, "WebKit"),
            "主窗口：页面进程意外退出，已重新加载页面");
  EXPECT_EQ(
      failure_log_line("splashscreen", PageFailure::BrowserEnded, Recovery::Recreate, "WebView2"),
      "启动窗口：WebView2 浏览器进程意外退出，已重新启动 WebView2");
  EXPECT_EQ(failure_log_line("main", PageFailure::HelperEnded, Recovery::None, "WebView2"),
            "主窗口：WebView2 的辅助进程意外退出，由 WebView2 自行恢复");
  EXPECT_EQ(give_up_text(PageFailure::PageProcessEnded, "WebKit"),
            "Vidlark 的界面无法恢复：页面进程意外退出。\n\n"
            "未完成的下载已保留，下次启动 Vidlark 时可以继续。");
}

// Records the primitives and runs posted work only when told, as a UI thread's turn would.
class FakeShell : public WindowPrimitives {
 public:
  void post(std::function<void()> work) override { queue.push_back(std::move(work)); }
  void close_window(const std::string& label) override { calls.push_back("close " + label); }
  void show_window(const std::string& label) override { calls.push_back("show " + label); }
  void quit() override { calls.push_back("quit"); }
  void show_notification(const Notification& notification) override {
    calls.push_back("notify " + notification.id);
    shown.push_back(notification.title + " | " + notification.body);
  }
  void retext() override { calls.push_back("retext"); }
  bool tray_shown() const override { return tray; }
  void run_queued() {
    while (!queue.empty()) {
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }

  std::deque<std::function<void()>> queue;
  std::vector<std::string> calls;
  std::vector<std::string> shown;  // title | body
  bool tray = false;
};

class Screens : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    shown.push_back(std::string(event) + " " + payload.at("screen").get<std::string>());
  }
  std::vector<std::string> shown;
};

TEST(WindowRequests, RequestsReachTheUiThreadInCallOrder) {
  FakeShell shell;
  WindowRequests requests(shell);
  requests.close_window("splashscreen");
  requests.show_window("main");
  requests.notify({"job-1", "下载完成", "标题"});
  EXPECT_TRUE(shell.calls.empty()) << "a request ran on the caller's thread";
  shell.run_queued();
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"close splashscreen", "show main", "notify job-1"}));
  requests.notification_activated();
  EXPECT_EQ(shell.calls.back(), "show main");
}

TEST(WindowRequests, OnceClosingNoNotificationShowsEvenOneAlreadyOnItsWay) {
  FakeShell shell;
  WindowRequests requests(shell);
  requests.notify({"on-its-way", "下载失败", "标题"});
  requests.stop_notifying();
  requests.notify({"later", "下载失败", "标题"});
  requests.show_window("main");
  shell.run_queued();
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"show main"}));
}

// A notification that names its words is said in the language chosen when it is raised;
// one without keeps its own texts.
TEST(WindowRequests, ANotificationIsWordedInTheChosenLanguage) {
  FakeShell shell;
  WindowRequests requests(shell);
  const Notification found{.id = "subscription:s",
                           .title = "订阅有新视频",
                           .body = "频道：2 个新视频已加入下载队列",
                           .words = std::string(commands::kNewVideosNotification),
                           .values = {{"name", "Channel"}, {"count", "2"}}};
  requests.language_changed("en");
  requests.notify(found);
  requests.notify({"job-1", "下载完成", "标题"});
  requests.language_changed("zh-CN");
  requests.notify(found);
  shell.run_queued();
  EXPECT_EQ(
      shell.shown,
      (std::vector<std::string>{
          "New videos in a subscription | Channel: new videos added to the download queue (2)",
          "下载完成 | 标题", "订阅有新视频 | Channel：2 个新视频已加入下载队列"}));
}

// What the system shows on the application's behalf (why it is kept awake) follows the
// language chosen last.
TEST(WindowRequests, ANativeTextIsInTheLanguageChosenLast) {
  FakeShell shell;
  WindowRequests requests(shell);
  requests.language_changed("en");
  EXPECT_EQ(requests.native_text("power.awakeReason"), "Downloading videos");
  requests.language_changed("zh-CN");
  EXPECT_EQ(requests.native_text("power.awakeReason"), "正在下载视频");
}

TEST(WindowRequests, ANotificationClickedBringsTheMainWindowUpOnItsScreen) {
  FakeShell shell;
  Screens screens;
  WindowRequests requests(shell, &screens);
  requests.notification_activated(Screen::Subscriptions);
  requests.notification_activated();
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"show main", "show main"}));
  EXPECT_EQ(screens.shown,
            (std::vector<std::string>{"show-screen subscriptions", "show-screen home"}));
  // A target from outside the application names a screen or is the download screen.
  EXPECT_EQ(screen_named("subscriptions"), Screen::Subscriptions);
  EXPECT_EQ(screen_named("home"), Screen::Download);
  EXPECT_EQ(screen_named("settings"), Screen::Download);
}

TEST(WindowRequests, ALanguageChangeRetextsWhatStaysOnScreenOnTheUiThread) {
  FakeShell shell;
  WindowRequests requests(shell);
  requests.language_changed("en");
  EXPECT_TRUE(shell.calls.empty()) << "retexted on the caller's thread";
  shell.run_queued();
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"retext"}));
  requests.language_changed("zh-CN");
  shell.run_queued();
}

TEST(WindowRequests, TheStartAtLoginHandsOverHiddenOnlyBesideAnIcon) {
  struct Case {
    const char* name;
    bool hidden;
    bool tray;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a plain start", false, true, {"close splashscreen", "show main", "show main"}},
      {"at login beside an icon", true, true, {"close splashscreen", "show main"}},
      {"at login without an icon", true, false, {"close splashscreen", "show main", "show main"}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    shell.tray = c.tray;
    WindowRequests requests(shell);
    if (c.hidden) requests.start_hidden();
    requests.close_window("splashscreen");
    requests.show_window("main");  // the hand-over
    requests.show_window("main");  // a later request shows as ever
    shell.run_queued();
    EXPECT_EQ(shell.calls, c.expected) << c.name;
    EXPECT_FALSE(requests.hidden_start()) << c.name;
  }
}

// Only a start still hidden at its failure shows the splash, once; a retry that goes well
// then hands over to a main window that shows.
TEST(WindowRequests, AFailedStartUpShowsTheSplashOnlyWhereTheStartKeptItHidden) {
  struct Case {
    const char* name;
    bool hidden;
    bool asked_for_before;  // the icon's 显示窗口 before the failure
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"at login", true, false, {"show splashscreen", "close splashscreen", "show main"}},
      {"a plain start", false, false, {"close splashscreen", "show main"}},
      {"at login, shown by hand before", true, true, {"close splashscreen", "show main"}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    shell.tray = true;
    WindowRequests requests(shell);
    if (c.hidden) requests.start_hidden();
    if (c.asked_for_before) requests.window_asked_for();
    commands::WindowHost& host = requests;
    host.start_up_failed();
    EXPECT_TRUE(shell.calls.empty()) << c.name << ": shown on the caller's thread";
    host.start_up_failed();  // the retry fails too
    requests.close_window("splashscreen");
    requests.show_window("main");  // the retry went well
    shell.run_queued();
    EXPECT_EQ(shell.calls, c.expected) << c.name;
  }
  // After the hand-over there is no splash to show.
  FakeShell shell;
  shell.tray = true;
  WindowRequests requests(shell);
  requests.start_hidden();
  requests.show_window("main");
  requests.start_up_failed();
  shell.run_queued();
  EXPECT_EQ(shell.calls, std::vector<std::string>{});
}

}  // namespace
}  // namespace vidlark::shell_core

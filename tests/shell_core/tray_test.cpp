#include "shell_core/tray.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "shell_core/language.hpp"

namespace vidlark::shell_core {
namespace {

struct FakeShell : TrayPrimitives {
  std::vector<std::string> calls;
  void show_main_window() override { calls.push_back("show"); }
  void pause_all_downloads() override { calls.push_back("pause all"); }
  void ask_before_quitting(size_t unfinished) override {
    calls.push_back("ask " + std::to_string(unfinished));
  }
  void end_application() override { calls.push_back("end"); }
};

TEST(Tray, TheMenuOffersShowPauseAllAndQuitInThatOrderInTheCurrentLanguage) {
  EXPECT_EQ(kTrayMenu,
            (std::array{TrayAction::ShowWindow, TrayAction::PauseAll, TrayAction::Quit}));
  EXPECT_EQ(tray_text(TrayAction::ShowWindow), "显示窗口");
  EXPECT_EQ(tray_text(TrayAction::PauseAll), "暂停全部");
  EXPECT_EQ(tray_text(TrayAction::Quit), "退出");
  set_language("en");
  EXPECT_EQ(tray_text(TrayAction::ShowWindow), "Show window");
  EXPECT_EQ(tray_text(TrayAction::PauseAll), "Pause all");
  EXPECT_EQ(tray_text(TrayAction::Quit), "Quit");
  set_language("zh-CN");
}

TEST(Tray, EachItemDoesItsOneThingAndQuitAsksWhileDownloadsRun) {
  struct Case {
    const char* name;
    TrayAction action;
    size_t unfinished;
    std::vector<std::string> calls;
    bool counted;
  };
  const Case cases[] = {
      {"show", TrayAction::ShowWindow, 3, {"show"}, false},
      {"pause all", TrayAction::PauseAll, 3, {"pause all"}, false},
      {"quit, nothing running", TrayAction::Quit, 0, {"end"}, true},
      {"quit while downloads run", TrayAction::Quit, 2, {"ask 2"}, true},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    bool counted = false;
    run_tray_action(c.action, shell, [&] {
      counted = true;
      return c.unfinished;
    });
    EXPECT_EQ(shell.calls, c.calls) << c.name;
    EXPECT_EQ(counted, c.counted) << c.name;
  }
}

}  // namespace
}  // namespace vidlark::shell_core

#pragma once

// The notification-area icon's menu, alike in both shells: each item's text and what it does.
// A shell shows the items in this order and hands the chosen one to run_tray_action.

#include <array>
#include <cstddef>
#include <functional>
#include <string>

namespace vidlark::shell_core {

enum class TrayAction { ShowWindow, PauseAll, Quit };

// The menu's items, in the order shown.
inline constexpr std::array<TrayAction, 3> kTrayMenu = {
    TrayAction::ShowWindow,
    TrayAction::PauseAll,
    TrayAction::Quit,
};

// An item's text in the current language.
std::string tray_text(TrayAction action);

// The icon's tooltip in the current language.
std::string tray_tooltip();

// What the shells do natively for the menu's items.
class TrayPrimitives {
 public:
  virtual ~TrayPrimitives() = default;
  virtual void show_main_window() = 0;
  virtual void pause_all_downloads() = 0;
  // The close question, as closing the window asks it (without hiding to the tray: the
  // user asked to quit), for this many unfinished downloads.
  virtual void ask_before_quitting(size_t unfinished) = 0;
  virtual void end_application() = 0;
};

// `unfinished` is asked only when quitting.
void run_tray_action(TrayAction action, TrayPrimitives& shell,
                     const std::function<size_t()>& unfinished);

}  // namespace vidlark::shell_core

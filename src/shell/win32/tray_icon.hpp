#pragma once

// The notification-area icon that stays while the application runs, with its menu
// (shell_core/tray.hpp). Its items arrive as WM_COMMAND at the window the icon reports to.

#include <windows.h>

#include <optional>

#include "shell_core/tray.hpp"

namespace vidlark::shell::win32 {

// Clear of the balloons' icons (NotificationBook counts those up from 1).
inline constexpr UINT kTrayIconId = 0x7000;
// The menu's command ids: kTrayCommandBase + the item's place in shell_core::kTrayMenu.
inline constexpr UINT kTrayCommandBase = 0x7100;

// The menu item a WM_COMMAND id names, if any.
std::optional<shell_core::TrayAction> tray_command(WPARAM w);

class TrayIcon {
 public:
  TrayIcon(HWND window, UINT callback_message, HICON icon);
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();

  bool shown() const { return shown_; }
  // The tooltip in the current language (the menu is made anew each time it opens).
  void retext();
  // A callback message's parameters (version 4): a click answers ShowWindow; the context
  // menu's request opens the menu, whose choice comes back as WM_COMMAND.
  std::optional<shell_core::TrayAction> handle(WPARAM w, LPARAM l);

 private:
  void show_menu(POINT at);

  HWND window_;
  bool shown_ = false;
};

}  // namespace vidlark::shell::win32

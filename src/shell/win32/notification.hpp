#pragma once

// Desktop notifications as balloons of a notification-area icon: the form that works on
// Windows 10 and 11 for a program with no registered application id (toasts need one).
// The icon shows only while its balloon does.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "commands/window_host.hpp"

namespace vidlark::shell::win32 {

// Which icon shows which notification. Each notification gets an icon of its own, and the
// one before it goes: Windows shows one balloon at a time, and the end of a replaced
// balloon, reported late under the old icon's number, must not remove the new one.
class NotificationBook {
 public:
  struct Change {
    std::optional<UINT> removed;  // the icon of the balloon shown until now
    UINT added = 0;
  };
  using Screen = commands::WindowHost::Screen;
  // A notification about to show: its icon, and the one it replaces.
  Change show(std::string id, Screen screen = Screen::Download);
  // The screen a click on `icon` brings the window up on: its notification's while it is
  // shown; an icon already replaced stands for no screen of its own.
  Screen screen_of(UINT icon) const {
    return shown_icon_ == icon ? shown_screen_ : Screen::Download;
  }
  // The balloon of `icon` ended (timed out, closed or clicked): true when that icon is still
  // shown and so goes now.
  bool ended(UINT icon);
  // The icon that is shown, with its notification's id.
  std::optional<UINT> shown_icon() const { return shown_icon_; }
  const std::string& shown_id() const { return shown_id_; }

 private:
  std::optional<UINT> shown_icon_;
  std::string shown_id_;
  Screen shown_screen_ = Screen::Download;
  UINT next_icon_ = 1;
};

// `text` cut to fit a buffer of `capacity` UTF-16 units with its NUL, with an ellipsis when
// cut, never inside a surrogate pair.
std::wstring fit_to_buffer(std::wstring_view text, size_t capacity);

// The notification-area side. UI thread only; `window` receives `callback_message` for the
// icons, which handle() reads.
class TrayNotifier {
 public:
  TrayNotifier(HWND window, UINT callback_message, HICON icon)
      : window_(window), callback_message_(callback_message), icon_(icon) {}
  TrayNotifier(const TrayNotifier&) = delete;
  TrayNotifier& operator=(const TrayNotifier&) = delete;
  ~TrayNotifier() { remove_all(); }

  void show(const commands::WindowHost::Notification& notification);
  // A callback message's parameters; when the user clicked a balloon or its icon, which asks
  // for the main window, the screen its notification is about.
  std::optional<commands::WindowHost::Screen> handle(WPARAM w, LPARAM l);
  // Leaves no icon behind when the program ends (one left shows until the mouse passes).
  void remove_all();

 private:
  void remove(UINT icon);

  HWND window_;
  UINT callback_message_;
  HICON icon_;
  NotificationBook book_;
};

}  // namespace vidlark::shell::win32

#include "shell/win32/tray_icon.hpp"

#include <shellapi.h>

#include <cwchar>
#include <string>

#include "platform/windows/wide.hpp"
#include "shell_core/texts.hpp"

namespace vidlark::shell::win32 {
namespace {

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = kTrayIconId;
  return data;
}

}  // namespace

std::optional<shell_core::TrayAction> tray_command(WPARAM w) {
  const UINT id = LOWORD(w);
  if (id < kTrayCommandBase || id >= kTrayCommandBase + shell_core::kTrayMenu.size())
    return std::nullopt;
  return shell_core::kTrayMenu[id - kTrayCommandBase];
}

TrayIcon::TrayIcon(HWND window, UINT callback_message, HICON icon) : window_(window) {
  NOTIFYICONDATAW data = icon_data(window);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = callback_message;
  data.hIcon = icon;
  const std::wstring tip = platform::windows::widen(shell_core::tray_tooltip());
  wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
  shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  if (!shown_) return;
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
}

void TrayIcon::retext() {
  if (!shown_) return;
  NOTIFYICONDATAW data = icon_data(window_);
  data.uFlags = NIF_TIP | NIF_SHOWTIP;
  const std::wstring tip = platform::windows::widen(shell_core::tray_tooltip());
  wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

TrayIcon::~TrayIcon() {
  if (!shown_) return;
  NOTIFYICONDATAW data = icon_data(window_);
  Shell_NotifyIconW(NIM_DELETE, &data);
}

std::optional<shell_core::TrayAction> TrayIcon::handle(WPARAM w, LPARAM l) {
  switch (LOWORD(l)) {
    case NIN_SELECT:
    case NIN_KEYSELECT:
      return shell_core::TrayAction::ShowWindow;
    case WM_CONTEXTMENU:
      // Version 4: the pointer's place, in screen coordinates.
      show_menu(POINT{static_cast<short>(LOWORD(w)), static_cast<short>(HIWORD(w))});
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void TrayIcon::show_menu(POINT at) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (size_t i = 0; i < shell_core::kTrayMenu.size(); ++i)
    AppendMenuW(menu, MF_STRING, kTrayCommandBase + i,
                platform::windows::widen(shell_core::tray_text(shell_core::kTrayMenu[i])).c_str());
  // The menu closes when the user clicks elsewhere only if its owner is in front.
  SetForegroundWindow(window_);
  TrackPopupMenuEx(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, window_, nullptr);
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

}  // namespace vidlark::shell::win32

#include "shell/win32/notification.hpp"

#include <shellapi.h>

#include <algorithm>

#include "platform/windows/wide.hpp"

namespace vidlark::shell::win32 {

NotificationBook::Change NotificationBook::show(std::string id, Screen screen) {
  Change change{shown_icon_, next_icon_++};
  shown_icon_ = change.added;
  shown_id_ = std::move(id);
  shown_screen_ = screen;
  return change;
}

bool NotificationBook::ended(UINT icon) {
  if (shown_icon_ != icon) return false;
  shown_icon_.reset();
  shown_id_.clear();
  return true;
}

std::wstring fit_to_buffer(std::wstring_view text, size_t capacity) {
  if (capacity == 0) return {};
  if (text.size() < capacity) return std::wstring(text);
  size_t kept = capacity >= 2 ? capacity - 2 : 0;  // room for "…" and the NUL
  if (kept > 0 && IS_HIGH_SURROGATE(text[kept - 1])) --kept;
  return std::wstring(text.substr(0, kept)) + (capacity >= 2 ? L"…" : L"");
}

namespace {

NOTIFYICONDATAW icon_data(HWND window, UINT icon) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = icon;
  return data;
}

template <size_t N>
void copy_into(wchar_t (&buffer)[N], std::string_view text) {
  const std::wstring fitted = fit_to_buffer(platform::windows::widen(text), N);
  std::copy(fitted.begin(), fitted.end(), buffer);
  buffer[fitted.size()] = L'\0';
}

}  // namespace

void TrayNotifier::show(const commands::WindowHost::Notification& notification) {
  const auto change = book_.show(notification.id, notification.screen);
  if (change.removed) remove(*change.removed);

  NOTIFYICONDATAW data = icon_data(window_, change.added);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = callback_message_;
  data.hIcon = icon_;
  copy_into(data.szTip, "Vidlark");
  if (!Shell_NotifyIconW(NIM_ADD, &data)) {
    book_.ended(change.added);
    return;
  }
  // Version 4 names the icon in every callback, which the book needs; set before the balloon
  // so that none of its callbacks comes in the older form.
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);

  data.uFlags = NIF_INFO;
  copy_into(data.szInfoTitle, notification.title);
  // An empty text would take the balloon away again.
  copy_into(data.szInfo, notification.body.empty() ? notification.title : notification.body);
  data.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

std::optional<commands::WindowHost::Screen> TrayNotifier::handle(WPARAM w, LPARAM l) {
  const UINT event = LOWORD(l);
  const UINT icon = HIWORD(l);
  (void)w;  // the pointer's place, under version 4
  switch (event) {
    case NIN_BALLOONUSERCLICK:
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case WM_LBUTTONUP: {
      const auto screen = book_.screen_of(icon);
      if (book_.ended(icon)) remove(icon);
      return screen;
    }
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONHIDE:
      if (book_.ended(icon)) remove(icon);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void TrayNotifier::remove(UINT icon) {
  NOTIFYICONDATAW data = icon_data(window_, icon);
  Shell_NotifyIconW(NIM_DELETE, &data);
}

void TrayNotifier::remove_all() {
  if (auto icon = book_.shown_icon()) {
    book_.ended(*icon);
    remove(*icon);
  }
}

}  // namespace vidlark::shell::win32

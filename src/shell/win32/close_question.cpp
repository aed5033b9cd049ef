#include "shell/win32/close_question.hpp"

#include <commctrl.h>

#include <string>

#include "platform/windows/wide.hpp"
#include "shell/win32/message_box.hpp"

namespace vidlark::shell::win32 {

std::optional<commands::DownloadsOnExit> close_choice(HRESULT shown, int button) {
  if (FAILED(shown)) return commands::DownloadsOnExit::Keep;
  switch (button) {
    case kStopDownloadsButton:
      return commands::DownloadsOnExit::Stop;
    case kKeepDownloadsButton:
      return commands::DownloadsOnExit::Keep;
    default:  // "取消", Esc or the title bar's close
      return std::nullopt;
  }
}

namespace {

HRESULT CALLBACK track_dialog(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
  auto* dialog = reinterpret_cast<HWND*>(data);
  if (notification == TDN_CREATED) *dialog = window;
  if (notification == TDN_DESTROYED) *dialog = nullptr;
  return S_OK;
}

}  // namespace

std::optional<commands::DownloadsOnExit> ask_close_question(HWND owner, size_t unfinished,
                                                            HWND* dialog) {
  const std::wstring heading =
      platform::windows::widen("还有 " + std::to_string(unfinished) + " 个下载未完成");
  const TASKDIALOG_BUTTON buttons[] = {
      {IDCANCEL, L"取消"},
      {kStopDownloadsButton, L"停止下载并退出"},
      {kKeepDownloadsButton, L"保留，下次继续"},
  };
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  // Esc and the title bar's close answer "取消".
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = L"关闭 Vidlark";
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = heading.c_str();
  config.pszContent = L"停止这些下载，还是保留它们，下次启动时继续？";
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  // Keeping them loses nothing, so it is what Enter does.
  config.nDefaultButton = kKeepDownloadsButton;
  config.pfCallback = &track_dialog;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(dialog);
  int button = 0;
  const HRESULT shown = show_task_dialog(config, &button);
  *dialog = nullptr;
  return close_choice(shown, button);
}

}  // namespace vidlark::shell::win32

#include "shell/win32/close_question.hpp"

#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/windows/wide.hpp"
#include "shell/win32/message_box.hpp"
#include "shell_core/close_question.hpp"

namespace vidlark::shell::win32 {

namespace {

using shell_core::CloseAnswer;

// The question's answers as the dialog's button ids; the cancel one is also what Esc and the
// title bar's close give.
int button_for(CloseAnswer answer) {
  switch (answer) {
    case CloseAnswer::StopDownloads:
      return kStopDownloadsButton;
    case CloseAnswer::KeepDownloads:
      return kKeepDownloadsButton;
    case CloseAnswer::MinimiseToTray:
      return kMinimiseToTrayButton;
    default:
      return IDCANCEL;
  }
}

CloseAnswer answer_for(int button) {
  if (button == kStopDownloadsButton) return CloseAnswer::StopDownloads;
  if (button == kKeepDownloadsButton) return CloseAnswer::KeepDownloads;
  if (button == kMinimiseToTrayButton) return CloseAnswer::MinimiseToTray;
  return CloseAnswer::Cancel;
}

}  // namespace

CloseAnswer close_answer(HRESULT shown, int button) {
  return FAILED(shown) ? CloseAnswer::NotShown : answer_for(button);
}

std::optional<commands::DownloadsOnExit> close_choice(HRESULT shown, int button) {
  return shell_core::close_choice(close_answer(shown, button));
}

namespace {

HRESULT CALLBACK track_dialog(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
  auto* dialog = reinterpret_cast<HWND*>(data);
  if (notification == TDN_CREATED) *dialog = window;
  if (notification == TDN_DESTROYED) *dialog = nullptr;
  return S_OK;
}

}  // namespace

CloseAnswer ask_close_question(HWND owner, const shell_core::CloseQuestion& question, HWND* dialog,
                               bool* remember) {
  using platform::windows::widen;
  const std::wstring title = widen(question.title);
  const std::wstring heading = widen(question.heading);
  const std::wstring detail = widen(question.detail);
  const std::wstring keep_answer = widen(question.remember);
  std::vector<std::wstring> texts;
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (const auto& button : question.buttons) texts.push_back(widen(button.text));
  for (size_t i = 0; i < question.buttons.size(); ++i)
    buttons.push_back({button_for(question.buttons[i].answer), texts[i].c_str()});
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  // Esc and the title bar's close answer the cancel button.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = heading.c_str();
  config.pszContent = detail.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  config.nDefaultButton = button_for(question.default_answer);
  if (remember) config.pszVerificationText = keep_answer.c_str();
  config.pfCallback = &track_dialog;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(dialog);
  int button = 0;
  BOOL ticked = FALSE;
  const HRESULT shown = show_task_dialog(config, &button, remember ? &ticked : nullptr);
  *dialog = nullptr;
  if (remember) *remember = SUCCEEDED(shown) && ticked;
  return close_answer(shown, button);
}

}  // namespace vidlark::shell::win32

#include "shell/win32/message_box.hpp"

#include <vector>

#include "config/identity.hpp"
#include "platform/windows/wide.hpp"

namespace vidlark::shell::win32 {

HRESULT show_task_dialog(const TASKDIALOGCONFIG& config, int* button, BOOL* verified) {
  using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  if (!controls) controls = LoadLibraryW(L"comctl32.dll");
  // Through void (*)(), the one function type a cast to any other is not warned about.
  const auto function =
      controls ? reinterpret_cast<TaskDialogIndirectFunction>(
                     reinterpret_cast<void (*)()>(GetProcAddress(controls, "TaskDialogIndirect")))
               : nullptr;
  if (!function) return E_NOTIMPL;
  return function(&config, button, nullptr, verified);
}

namespace {

// Task dialogs have no "always in front" flag: the box is brought forward once it exists.
HRESULT CALLBACK to_front(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  if (notification == TDN_CREATED) SetForegroundWindow(window);
  return S_OK;
}

}  // namespace

int show_error(const std::wstring& text, std::span<const MessageButton> buttons) {
  const std::wstring title = platform::windows::widen(kProductName);
  std::vector<TASKDIALOG_BUTTON> dialog_buttons;
  for (const auto& button : buttons) dialog_buttons.push_back({button.id, button.text});
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.cButtons = static_cast<UINT>(dialog_buttons.size());
  config.pButtons = dialog_buttons.data();
  config.nDefaultButton = buttons.empty() ? 0 : buttons.front().id;
  config.pfCallback = &to_front;
  int chosen = 0;
  if (SUCCEEDED(show_task_dialog(config, &chosen))) return chosen;

  const bool two = buttons.size() > 1;
  const int answer = MessageBoxW(nullptr, text.c_str(), title.c_str(),
                                 (two ? MB_OKCANCEL : MB_OK) | MB_ICONERROR | MB_SETFOREGROUND);
  if (buttons.empty()) return answer;
  return answer == IDOK ? buttons.front().id : buttons.back().id;
}

}  // namespace vidlark::shell::win32

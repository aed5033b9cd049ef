#pragma once

// The application's message boxes: a task dialog whose buttons say what they do, in the
// application's words, rather than a message box's "OK" in the system's language.

#include <windows.h>
// The other Windows headers need windows.h before them.
#include <commctrl.h>

#include <optional>
#include <span>
#include <string>

namespace vidlark::shell::win32 {

// TaskDialogIndirect, looked up rather than imported: only version 6 of the common controls
// has it, and a program without the manifest that asks for that version (the test hosts)
// would not load. E_NOTIMPL where it is missing.
// `verified`, when given, answers whether the box's check box was ticked.
HRESULT show_task_dialog(const TASKDIALOGCONFIG& config, int* button, BOOL* verified = nullptr);

struct MessageButton {
  int id;
  const wchar_t* text;
};

// An error box in front of every window, titled with the product's name, with `buttons`
// (the first is the default; Esc and the title bar's close answer IDCANCEL). Without task
// dialogs it falls back to a message box whose OK answers the first button and Cancel, when
// there is more than one, the last. Answers the button chosen.
int show_error(const std::wstring& text, std::span<const MessageButton> buttons);

}  // namespace vidlark::shell::win32

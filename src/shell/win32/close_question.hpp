#pragma once

// The question asked when the main window closes while downloads are unfinished: cancel the
// close, stop the downloads, or keep them for the next start.

#include <windows.h>

#include <cstddef>
#include <optional>

#include "commands/downloads.hpp"
#include "shell_core/close_question.hpp"

namespace vidlark::shell::win32 {

inline constexpr int kStopDownloadsButton = 101;
inline constexpr int kKeepDownloadsButton = 102;
inline constexpr int kMinimiseToTrayButton = 103;

// The answer from the dialog's result, as the shell core reads it (shell_core/close_question.hpp).
std::optional<commands::DownloadsOnExit> close_choice(HRESULT shown, int button);
// The answer itself, for the one that ends nothing: hiding to the notification-area icon.
shell_core::CloseAnswer close_answer(HRESULT shown, int button);

// Asks `question`, modal to `owner`, and answers what was chosen. While it is shown,
// `*dialog` is the question's window, so a second close can bring it forward. `*remember`
// (when given) says whether the check box that keeps the answer was ticked.
shell_core::CloseAnswer ask_close_question(HWND owner, const shell_core::CloseQuestion& question,
                                           HWND* dialog, bool* remember = nullptr);

}  // namespace vidlark::shell::win32

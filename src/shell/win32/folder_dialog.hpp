#pragma once

#include <windows.h>

#include <string>

#include "commands/dispatcher.hpp"

namespace vidlark::shell::win32 {

// The system's folder picker, modal to `owner`, starting in `start` when that names a
// folder. Answers the chosen folder, or null when the user cancels, as the other shell does.
commands::Answer pick_folder_dialog(HWND owner, const std::string& start);

// The system's picker of one existing file, starting on `start` when that names a file,
// or in it when it names a folder.
commands::Answer pick_file_dialog(HWND owner, const std::string& start);

}  // namespace vidlark::shell::win32

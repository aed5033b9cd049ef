#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vidlark::testing {

// Points the user's folders (the data folder, the Downloads folder "root/home/Downloads"
// and, on Linux, the home and every XDG base folder) into `root` until restored; each
// system does it its own way. Redirections nest: a restore returns to the one before.
void redirect_user_folders(const std::filesystem::path& root);
void restore_user_folders();

// Where the redirected user data folder lies.
std::filesystem::path user_data_dir_under(const std::filesystem::path& root);

// Whether a tool file was written with the tool mode 0755; Windows files have no modes, so
// there any regular file passes.
bool has_tool_file_mode(const std::filesystem::path& file);

// True for Windows executables run by Wine, whose system libraries differ from Windows' in
// a few places the tests note.
bool running_under_wine();

// Whether the process `pid` ends within the generous bound (a Linux zombie counts as ended).
bool process_ends_soon(long pid);

// A system error as this system words it: Linux's text is spelled out by the test, Windows'
// comes from the system for its own error code (and Wine words some differently).
std::string system_error_text(std::string_view linux_text, int linux_errno, int windows_code);

}  // namespace vidlark::testing

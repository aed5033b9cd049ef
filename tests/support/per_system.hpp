#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/waits.hpp"

namespace vidlark::testing {

// Points the user's folders (the data folder, the Downloads folder "root/home/Downloads"
// and, on Linux, the home and every XDG base folder) into `root` until restored; each
// system does it its own way. Redirections nest: a restore returns to the one before.
void redirect_user_folders(const std::filesystem::path& root);
void restore_user_folders();

// Points the data and Downloads folders of the test's child processes into `root` too, until
// restored. Linux children inherit the redirecting environment; a Windows child asks the
// shell, which reads the user's shell-folder registry values, so those are changed, and only
// in a Wine prefix the test runner made for these tests alone (VIDLARK_OWN_WINE_PREFIX).
// `child_folders_unavailable` says why they cannot be moved here, or nothing.
std::optional<std::string> child_folders_unavailable();
void redirect_child_user_folders(const std::filesystem::path& root);
void restore_child_user_folders();

// Where the redirected user data folder lies.
std::filesystem::path user_data_dir_under(const std::filesystem::path& root);

// Whether a tool file was written with the tool mode 0755; Windows files have no modes, so
// there any regular file passes.
bool has_tool_file_mode(const std::filesystem::path& file);

// True for Windows executables run by Wine, whose system libraries differ from Windows' in
// a few places the tests note.
bool running_under_wine();

// Whether the process `pid` ends within `bound` (a Linux zombie counts as ended).
bool process_ends_soon(long pid, std::chrono::milliseconds bound = kGenerousBound);

// Whether the process `pid` is still there: on Linux until it is reaped (a zombie counts),
// on Windows until it has ended.
bool process_still_exists(long pid);

// Ends the process `pid` at once, if it still runs.
void end_process(long pid);

// A system error as this system words it: Linux's text is spelled out by the test, Windows'
// comes from the system for its own error code (and Wine words some differently).
std::string system_error_text(std::string_view linux_text, int linux_errno, int windows_code);

}  // namespace vidlark::testing

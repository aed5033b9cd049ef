#pragma once

// Starting the application when the user logs in: an XDG autostart entry on Linux
// ($XDG_CONFIG_HOME/autostart/<app id>.desktop), a value of the per-user Run key on Windows.
// The entry itself is the state: nothing else records whether it is on, so a user who
// removes it by hand sees it off.

#include <filesystem>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace vidlark::platform {

// The option the entry starts the program with: the window hidden, the icon shown.
inline constexpr const char* kHiddenStartOption = "--hidden";

// An Exec line of a desktop entry for `args` (the program first): each argument quoted where
// the Desktop Entry rules ask for it and "%" doubled, so no text reaches a shell or a field
// code unread.
std::string desktop_exec_line(const std::vector<std::string>& args);

// The autostart entry that starts `program` hidden.
std::string autostart_entry(const std::filesystem::path& program, std::string_view name);

// The Run key's command for `program`: its path in quotes, then the option.
std::wstring run_key_command(const std::wstring& program);

// Whether the entry is there.
Result<bool> autostart_enabled();
// Writes the entry for the running program (atomically) or removes it; removing one that is
// not there succeeds.
Status set_autostart(bool enabled);

#ifdef _WIN32
namespace windows::testing {
// Another key below HKEY_CURRENT_USER in the Run key's place; empty puts the Run key back.
void set_run_key(const std::wstring& key);
}  // namespace windows::testing
#endif

}  // namespace vidlark::platform

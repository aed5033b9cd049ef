#pragma once

// Everything that differs between operating systems sits behind these declarations;
// linux/ and windows/ each implement them, chosen at compile time.

#include <filesystem>
#include <string>

#include "util/error.hpp"

namespace vidlark::platform {

// The per-user folder for application data (roaming AppData on Windows,
// $XDG_DATA_HOME or ~/.local/share on Linux). Fails with "unknown path".
Result<std::filesystem::path> user_data_dir();

// The user's Downloads folder as text, or "" when there is none (Linux: the XDG user
// dir DOWNLOAD, else $HOME/Downloads when that folder exists).
std::string downloads_dir();

// The user's home folder as text, or "" when it cannot be resolved.
std::string home_dir();

// Opens a file or folder with the desktop's default handler, without waiting for it.
Status open_with_default_handler(const std::filesystem::path& target);

// Opens a URL (the caller has checked its scheme) with the desktop's default handler.
Status open_url(const std::string& url);

// A random version-4 UUID from the system's random source, 36 lower-case characters.
std::string random_uuid_v4();

}  // namespace vidlark::platform

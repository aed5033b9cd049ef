#pragma once

// Everything that differs between operating systems sits behind these declarations;
// linux/ and windows/ each implement them, chosen at compile time.
//
// Two things differ below this layer, in util/, because util's own functions need them and
// util is the bottom of every layer, this one included: the text of a system error code
// (util/error.cpp with strerror_r, util/error_windows.cpp with FormatMessageW), which every
// Error built from an errno or a Win32 code carries; and Unicode White_Space and
// lower-casing (util/utf8_icu.cpp with ICU; util/utf8_windows.cpp with a fixed table and the
// system's invariant mapping, since ICU is not built for MinGW). Both pairs implement one
// header each (util/error.hpp, util/utf8.hpp), picked in util/CMakeLists.txt; nothing else in
// util asks which system it is on.

#include <filesystem>
#include <string>

#include "util/error.hpp"

namespace vidlark::platform {

// The per-user folder for application data (roaming AppData on Windows,
// $XDG_DATA_HOME or ~/.local/share on Linux). Fails with "unknown path".
Result<std::filesystem::path> user_data_dir();

// Creates `folder` and its missing parents, and makes `folder` itself the user's alone:
// mode 0700 on Linux, and a folder that was there takes the group's and others' rights
// away (on Windows the user's profile folders already grant only the user, and a new
// folder inherits that).
Status create_private_folder(const std::filesystem::path& folder);

// Makes a file the user's alone (mode 0600 on Linux; nothing to do on Windows).
Status make_private_file(const std::filesystem::path& file);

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

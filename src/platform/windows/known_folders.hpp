#pragma once

#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shlobj.h>

#include <filesystem>

#include "util/error.hpp"

namespace vidlark::platform::windows {

// A known folder of the shell (FOLDERID_*), or "unknown path" when it cannot be resolved.
Result<std::filesystem::path> known_folder(const KNOWNFOLDERID& id);

// The signature of SHGetKnownFolderPath.
using KnownFolderFunction = HRESULT (*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);

namespace testing {
// Puts another function in the shell's place, so a test can make it fail; nullptr puts
// the shell's back.
void set_known_folder_function(KnownFolderFunction replacement);
}  // namespace testing

}  // namespace vidlark::platform::windows

#pragma once

// What the shell does when the web view runtime cannot start: a missing runtime is named at
// once; anything else (a user data folder still held by the browser of the run just closed,
// a runtime busy updating itself) is tried again for a few seconds before the user is told.
// Pure, so every case is tested without a runtime.

#include <windows.h>

#include <chrono>
#include <string>

namespace vidlark::shell::win32 {

enum class StartFailure {
  RuntimeMissing,  // the runtime box: what to install and where
  TryAgain,        // make the environment and the views again, a moment later
  Report,          // the failure's own box, with its code
};

// How long a failing start is tried again, from its first failure, and how long between two
// tries.
inline constexpr std::chrono::milliseconds kStartRetryFor{5000};
inline constexpr std::chrono::milliseconds kStartRetryPause{400};

// `since_first`: how long ago the first failure of this start came.
StartFailure start_failure(HRESULT error, std::chrono::steady_clock::duration since_first);

// "0x80070002": the code as the boxes show it.
std::wstring error_code_text(HRESULT error);

// The boxes' texts.
std::wstring runtime_missing_text(HRESULT error, const wchar_t* download_page);
std::wstring start_failure_text(HRESULT error);

}  // namespace vidlark::shell::win32

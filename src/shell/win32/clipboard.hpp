#pragma once

#include <windows.h>

#include "util/json.hpp"

namespace vidlark::shell::win32 {

// The clipboard's text as UTF-8, or null when it holds no text, cannot be opened, or holds
// more than any address would need (bridge::kMaxClipboardBytes), as the other shell answers.
// `owner` is the window the clipboard is opened for.
Json read_clipboard_text(HWND owner);

}  // namespace vidlark::shell::win32

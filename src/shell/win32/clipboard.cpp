#include "shell/win32/clipboard.hpp"

#include <wchar.h>

#include <string_view>

#include "bridge/bridge.hpp"
#include "platform/windows/wide.hpp"

namespace vidlark::shell::win32 {
namespace {

// Another program (a clipboard manager, the one that just copied) may hold the clipboard
// for a moment; a few short tries ride that out without holding the window up.
bool open_clipboard(HWND owner) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  return false;
}

class ClipboardOpen {
 public:
  ~ClipboardOpen() { CloseClipboard(); }
};

}  // namespace

Json read_clipboard_text(HWND owner) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !open_clipboard(owner)) return nullptr;
  ClipboardOpen open;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return nullptr;
  const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
  if (!text) return nullptr;
  // The owner's memory need not end in a NUL within its size.
  const size_t units = wcsnlen(text, GlobalSize(data) / sizeof(wchar_t));
  // Each UTF-16 unit is at least one byte of UTF-8: a longer text is refused unconverted.
  Json answer = nullptr;
  if (units <= bridge::kMaxClipboardBytes) {
    std::string utf8 = platform::windows::narrow(std::wstring_view(text, units));
    if (utf8.size() <= bridge::kMaxClipboardBytes) answer = std::move(utf8);
  }
  GlobalUnlock(data);
  return answer;
}

}  // namespace vidlark::shell::win32

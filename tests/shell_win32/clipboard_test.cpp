// The clipboard read for the page's paste hint, through the system's clipboard on a
// virtual display: text round-trips as UTF-8, anything else reads as null.

#include "shell/win32/clipboard.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bridge/bridge.hpp"
#include "platform/windows/wide.hpp"

namespace vidlark::shell::win32 {
namespace {

// Puts `format` with `bytes` on the clipboard, or empties it when `bytes` is null.
void put(UINT format, const void* bytes, size_t size) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  if (bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), bytes, size);
    GlobalUnlock(memory);
    ASSERT_NE(SetClipboardData(format, memory), nullptr);
  }
  CloseClipboard();
}

void put_text(const std::wstring& text) {
  put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

TEST(Clipboard, TextRoundTripsAndAnythingElseIsNull) {
  const std::string address = "https://视频.test/watch?v=1&list=2";
  put_text(platform::windows::widen(address));
  EXPECT_EQ(read_clipboard_text(nullptr), Json(address));

  put_text(L"");
  EXPECT_EQ(read_clipboard_text(nullptr), Json(""));

  put(0, nullptr, 0);
  EXPECT_EQ(read_clipboard_text(nullptr), Json(nullptr)) << "an empty clipboard";

  const UINT other = RegisterClipboardFormatW(L"VidlarkTestBinary");
  const char binary[] = {1, 2, 3};
  put(other, binary, sizeof(binary));
  EXPECT_EQ(read_clipboard_text(nullptr), Json(nullptr)) << "no text on it";
}

TEST(Clipboard, TextLongerThanAnyAddressIsNull) {
  // At the limit in UTF-8 bytes, then one byte over it in three-byte characters.
  put_text(std::wstring(bridge::kMaxClipboardBytes, L'a'));
  EXPECT_EQ(read_clipboard_text(nullptr).get<std::string>().size(), bridge::kMaxClipboardBytes);
  put_text(std::wstring(bridge::kMaxClipboardBytes / 3 + 1, L'视'));
  EXPECT_EQ(read_clipboard_text(nullptr), Json(nullptr));
  put_text(std::wstring(bridge::kMaxClipboardBytes + 1, L'a'));
  EXPECT_EQ(read_clipboard_text(nullptr), Json(nullptr));
}

}  // namespace
}  // namespace vidlark::shell::win32

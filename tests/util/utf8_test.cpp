#include "util/utf8.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "util/utf16.hpp"
#endif

namespace vidlark {
namespace {

TEST(Utf8, LossyDecodingReplacesEachIllFormedSubpart) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"中文 ok", "中文 ok"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xE4\xB8", "\uFFFD"},  // truncated three-byte sequence: one replacement
      {"\xE4\xB8"
       "x",
       "\uFFFD"
       "x"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong encodings are two bad bytes
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a UTF-16 surrogate is not UTF-8
      {"\xF0\x9F\x98\x80", "\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.input), c.expected) << c.input;
}

TEST(Utf8, ValidityCheck) {
  EXPECT_TRUE(is_valid_utf8("日本語 text"));
  EXPECT_FALSE(is_valid_utf8("bad \xC3"));
}

TEST(Utf8, TrimsEveryUnicodeWhiteSpaceCharacter) {
  EXPECT_EQ(trim_unicode_whitespace(" \t\r\n2024.03.04\r\n"), "2024.03.04");
  EXPECT_EQ(trim_unicode_whitespace("\u00A0\u3000\u2003版本\u2028\u0085"), "版本");
  EXPECT_EQ(trim_unicode_whitespace("  "), "");
  EXPECT_EQ(trim_unicode_whitespace("a b"), "a b");
  // U+200B ZERO WIDTH SPACE is not White_Space and stays.
  EXPECT_EQ(trim_unicode_whitespace("\u200Bx"), "\u200Bx");
}

TEST(Utf8, LowerCasesBeyondAscii) {
  EXPECT_EQ(to_lower_unicode("HTTPS://EXAMPLE.COM/A.PNG"), "https://example.com/a.png");
  EXPECT_EQ(to_lower_unicode("ÄÖÜ.WEBP"), "äöü.webp");
}

#ifdef _WIN32
TEST(Utf16, EveryWindowsCallSeesTheSameTextAndIllFormedBytesBecomeReplacements) {
  const std::string text = "下载 a\u00e9 \U0001F600";
  EXPECT_EQ(widen(text), L"下载 a\u00e9 \U0001F600");
  EXPECT_EQ(narrow(widen(text)), text);
  EXPECT_EQ(widen("a\xFF"), L"a\uFFFD");
  EXPECT_EQ(narrow(std::wstring(1, wchar_t{0xD800})), "\uFFFD");
  EXPECT_EQ(widen(""), L"");
}
#endif

}  // namespace
}  // namespace vidlark

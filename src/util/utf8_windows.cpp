#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "util/utf16.hpp"
#include "util/utf8.hpp"

// Without ICU (not built for MinGW, and icu.dll is missing before Windows 10 1903 and
// under Wine), White_Space is a table: the property is fixed at these 25 code points, and
// lower-casing is the system's invariant-locale mapping.

namespace vidlark {
namespace {

constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(char32_t c) {
  return std::binary_search(kWhiteSpace.begin(), kWhiteSpace.end(), c);
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The code point that `sequence` spells when it is one valid UTF-8 sequence, or none.
std::optional<char32_t> code_point(std::string_view sequence) {
  if (sequence.empty() || !is_valid_utf8(sequence)) return std::nullopt;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 1) return byte(0);
  char32_t c = byte(0) & (0x7F >> sequence.size());
  for (size_t i = 1; i < sequence.size(); ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t length = sequence_length(static_cast<unsigned char>(text[begin]));
    const auto c = code_point(text.substr(begin, length));
    if (!c || !is_white_space(*c)) break;
    begin += length;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           is_continuation(static_cast<unsigned char>(text[start])))
      --start;
    const auto c = code_point(text.substr(start, end - start));
    if (!c || !is_white_space(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string to_lower_unicode(std::string_view text) {
  if (text.empty()) return {};
  const std::wstring wide = widen(text);
  const int wide_length = static_cast<int>(wide.size());
  const int lower_length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(),
                                         wide_length, nullptr, 0, nullptr, nullptr, 0);
  std::wstring lower(static_cast<size_t>(lower_length), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), wide_length, lower.data(),
                lower_length, nullptr, nullptr, 0);
  return narrow(lower);
}

}  // namespace vidlark

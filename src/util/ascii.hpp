#pragma once

#include <string>
#include <string_view>

namespace vidlark {

// ASCII letters only; every other byte, UTF-8 included, stays as it is. For protocol
// texts (schemes, file extensions, archive names); user text uses to_lower_unicode.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

// Percent-encodes byte by byte, upper-case hex, everything but RFC 3986's unreserved
// characters and the bytes in `keep`.
std::string percent_encode(std::string_view text, std::string_view keep = {});

}  // namespace vidlark

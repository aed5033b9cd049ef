#pragma once

#include <string>
#include <string_view>

namespace vidlark {

bool is_valid_utf8(std::string_view bytes);

// Invalid sequences become U+FFFD, one per maximal ill-formed subpart (as WHATWG and
// ICU's UTF-8 decoders do), so valid text around a bad byte survives unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// Removes every character with the Unicode White_Space property from both ends.
std::string_view trim_unicode_whitespace(std::string_view text);

// Full Unicode lower-casing (characters may change length, as "İ" does).
std::string to_lower_unicode(std::string_view text);

}  // namespace vidlark

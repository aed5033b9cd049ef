#pragma once

#include <cstddef>
#include <string_view>

#include "links/addresses.hpp"

namespace vidlark::links {

// What the browser extension and web pages open: vidlark://add?url=<percent-encoded
// address>, with as many url parameters as there are addresses.
inline constexpr std::string_view kLinkScheme = "vidlark";
// A link longer than this is refused whole, unread; Windows' own command-line limit is
// 32767 characters.
inline constexpr std::size_t kMaxLinkBytes = 32768;

bool is_vidlark_link(std::string_view text);

// The addresses a link carries, each checked as a typed one. A link that is no add link,
// or is too long, is itself the one refused entry. Parameters other than url are ignored,
// so a later extension may add some; an empty url is skipped.
Addresses parse_vidlark_link(std::string_view link);

}  // namespace vidlark::links

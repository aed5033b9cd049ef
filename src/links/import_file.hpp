#pragma once

#include <string_view>

#include "links/addresses.hpp"

namespace vidlark::links {

// An import file's text: one address a line (LF or CRLF, a leading byte-order mark
// allowed), each trimmed and checked as a typed one; blank lines and lines starting with
// '#' are skipped. A '#' later in a line belongs to the address (its fragment).
Addresses parse_import_file(std::string_view text);

}  // namespace vidlark::links

#include "links/import_file.hpp"

#include "util/utf8.hpp"

namespace vidlark::links {

Addresses parse_import_file(std::string_view text) {
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  Addresses addresses;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim_unicode_whitespace(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.starts_with('#')) continue;
    addresses.add(line);
  }
  return addresses;
}

}  // namespace vidlark::links

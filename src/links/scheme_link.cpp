#include "links/scheme_link.hpp"

#include <optional>
#include <string>

#include "util/ascii.hpp"

namespace vidlark::links {

namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// A '+' stays a plus: links come from encodeURIComponent, which writes a space as %20,
// and a plus written by hand is far likelier part of the address than a space.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const auto high = hex_value(text[i + 1]);
    const auto low = hex_value(text[i + 2]);
    if (!high || !low) return std::nullopt;
    decoded += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  return decoded;
}

// The query of "vidlark://add?…" (or "vidlark://add/?…"), scheme and host in any case, or
// nothing when the link asks for anything else.
std::optional<std::string_view> add_query(std::string_view link) {
  const std::string prefix = std::string(kLinkScheme) + "://";
  if (!starts_with_ignoring_ascii_case(link, prefix)) return std::nullopt;
  std::string_view rest = link.substr(prefix.size());
  rest = rest.substr(0, rest.find('#'));
  const auto query_start = rest.find('?');
  std::string_view target = rest.substr(0, query_start);
  if (target.ends_with('/')) target.remove_suffix(1);
  if (!equals_ignoring_ascii_case(target, "add")) return std::nullopt;
  if (query_start == std::string_view::npos) return std::string_view();
  return rest.substr(query_start + 1);
}

}  // namespace

bool is_vidlark_link(std::string_view text) {
  return starts_with_ignoring_ascii_case(text, std::string(kLinkScheme) + ":");
}

Addresses parse_vidlark_link(std::string_view link) {
  Addresses addresses;
  if (link.size() > kMaxLinkBytes) {
    addresses.refuse(link, Refusal::too_long);
    return addresses;
  }
  const auto query = add_query(link);
  if (!query) {
    addresses.refuse(link, Refusal::not_vidlark_link);
    return addresses;
  }
  std::string_view rest = *query;
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const std::string_view parameter = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto equals = parameter.find('=');
    if (equals == std::string_view::npos || parameter.substr(0, equals) != "url") continue;
    const std::string_view encoded = parameter.substr(equals + 1);
    if (encoded.empty()) continue;
    const auto address = percent_decode(encoded);
    if (!address) {
      addresses.refuse(encoded, Refusal::bad_encoding);
    } else {
      addresses.add(*address);
    }
  }
  return addresses;
}

}  // namespace vidlark::links

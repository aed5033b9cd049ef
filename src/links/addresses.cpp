#include "links/addresses.hpp"

#include <algorithm>

#include "http/http.hpp"
#include "util/utf8.hpp"

namespace vidlark::links {

namespace {

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string shown_part(std::string_view text) {
  if (text.size() <= kMaxShownBytes) return std::string(text);
  std::size_t end = kMaxShownBytes;
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return std::string(text.substr(0, end)) + "…";
}

}  // namespace

std::string_view refusal_code(Refusal reason) {
  switch (reason) {
    case Refusal::not_web_address:
      return "not-web-address";
    case Refusal::too_long:
      return "too-long";
    case Refusal::bad_encoding:
      return "bad-encoding";
    case Refusal::not_vidlark_link:
      return "not-vidlark-link";
    case Refusal::unknown_option:
      return "unknown-option";
    case Refusal::missing_file_name:
      return "missing-file-name";
    case Refusal::unreadable_file:
      return "unreadable-file";
  }
  return "not-web-address";
}

void Addresses::add(std::string_view address) {
  if (address.size() > kMaxAddressBytes) return refuse(address, Refusal::too_long);
  if (!is_valid_utf8(address)) return refuse(address, Refusal::bad_encoding);
  if (!http::is_web_address(address)) return refuse(address, Refusal::not_web_address);
  if (std::ranges::find(accepted_, address) == accepted_.end()) accepted_.emplace_back(address);
}

void Addresses::refuse(std::string_view text, Refusal reason) {
  // Shown as text in the window, so bytes that are no UTF-8 are replaced first.
  refused_.push_back({decode_utf8_lossy(shown_part(text)), reason});
}

void Addresses::append(const Addresses& other) {
  for (const auto& address : other.accepted_) {
    if (std::ranges::find(accepted_, address) == accepted_.end()) accepted_.push_back(address);
  }
  refused_.insert(refused_.end(), other.refused_.begin(), other.refused_.end());
}

}  // namespace vidlark::links

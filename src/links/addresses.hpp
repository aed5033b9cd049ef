#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::links {

// Addresses that reach the application from outside its window: a vidlark: link, the
// command line, an import file. Each is held to the check a typed address gets; the
// window shows the refused ones with the reason, worded from the pages' catalogues.
enum class Refusal {
  not_web_address,  // no http:// or https:// address with a host
  too_long,
  bad_encoding,  // a broken percent escape, or bytes that are no UTF-8
  not_vidlark_link,
  unknown_option,
  missing_file_name,
  unreadable_file,  // an import file that cannot be read, or is far too large
};

// The stable code a page looks the reason's words up by ("not-web-address").
std::string_view refusal_code(Refusal reason);

struct RefusedAddress {
  std::string text;
  Refusal reason;
  bool operator==(const RefusedAddress&) const = default;
};

// Far beyond any real video address, and small enough that a batch of them stays cheap to
// show and to hand between processes.
inline constexpr std::size_t kMaxAddressBytes = 8192;
// A refused text is kept to this many bytes (cut at a character's start): enough to
// recognise it, without carrying a megabyte of noise into the window.
inline constexpr std::size_t kMaxShownBytes = 200;

class Addresses {
 public:
  // Checks one address as the address field would; an address already taken is not taken
  // twice.
  void add(std::string_view address);
  void refuse(std::string_view text, Refusal reason);
  void append(const Addresses& other);

  const std::vector<std::string>& accepted() const { return accepted_; }
  const std::vector<RefusedAddress>& refused() const { return refused_; }
  bool empty() const { return accepted_.empty() && refused_.empty(); }

 private:
  std::vector<std::string> accepted_;
  std::vector<RefusedAddress> refused_;
};

}  // namespace vidlark::links

#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidlark {

// A UTC instant with nanosecond precision. A leap second is kept the way it was read:
// second 59 of its minute with `nanos` of one second or more, so 23:59:60.5 is
// written back as 23:59:60.5.
struct Timestamp {
  std::chrono::sys_seconds seconds{};
  uint32_t nanos = 0;  // [0, 2e9); 1e9 and above only for a leap second

  static Timestamp now();
  static Timestamp from(std::chrono::sys_time<std::chrono::nanoseconds> t);
  auto operator<=>(const Timestamp&) const = default;
};

// "2024-05-01T12:00:01.500Z": a fraction only when non-zero, with 3, 6 or 9 digits.
std::string format_rfc3339(const Timestamp& t);

// Any RFC 3339 date-time ("T" or "t" or " " separator, "Z" or a numeric offset),
// converted to UTC. Nothing else is accepted, nor an instant whose UTC year falls outside
// 0000-9999.
std::optional<Timestamp> parse_rfc3339(std::string_view text);

}  // namespace vidlark

#include "util/rfc3339.hpp"

#include <cstdio>

namespace vidlark {
namespace {

using namespace std::chrono;

bool read_digits(std::string_view s, size_t& pos, size_t count, int& value) {
  if (pos + count > s.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Timestamp Timestamp::now() {
  return from(time_point_cast<nanoseconds>(system_clock::now()));
}

Timestamp Timestamp::from(sys_time<nanoseconds> t) {
  const auto secs = floor<std::chrono::seconds>(t);
  return Timestamp{secs, static_cast<uint32_t>((t - secs).count())};
}

std::string format_rfc3339(const Timestamp& t) {
  const bool leap = t.nanos >= 1'000'000'000u;
  const uint32_t nanos = leap ? t.nanos - 1'000'000'000u : t.nanos;
  const auto day = floor<days>(t.seconds);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t.seconds - day};
  char buffer[48];
  int n = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d",
                        static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                        static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                        static_cast<int>(hms.minutes().count()),
                        static_cast<int>(hms.seconds().count()) + (leap ? 1 : 0));
  std::string out(buffer, static_cast<size_t>(n));
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      n = std::snprintf(buffer, sizeof buffer, ".%03u", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      n = std::snprintf(buffer, sizeof buffer, ".%06u", nanos / 1'000);
    } else {
      n = std::snprintf(buffer, sizeof buffer, ".%09u", nanos);
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  out += 'Z';
  return out;
}

std::optional<Timestamp> parse_rfc3339(std::string_view s) {
  size_t pos = 0;
  int year, month, mday, hour, minute, second;
  if (!read_digits(s, pos, 4, year) || !expect(s, pos, '-') || !read_digits(s, pos, 2, month) ||
      !expect(s, pos, '-') || !read_digits(s, pos, 2, mday))
    return std::nullopt;
  if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return std::nullopt;
  ++pos;
  if (!read_digits(s, pos, 2, hour) || !expect(s, pos, ':') || !read_digits(s, pos, 2, minute) ||
      !expect(s, pos, ':') || !read_digits(s, pos, 2, second))
    return std::nullopt;

  uint32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the ninth are below our precision and are dropped.
      if (digits < 9) nanos = nanos * 10 + static_cast<uint32_t>(s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
  }

  int offset_minutes = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    int oh, om;
    if (!read_digits(s, pos, 2, oh) || !expect(s, pos, ':') || !read_digits(s, pos, 2, om))
      return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset_minutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  const year_month_day ymd{std::chrono::year{year},
                           std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(mday)}};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;

  const bool leap = second == 60;
  const auto local = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{leap ? 59 : second};
  Timestamp t{local - minutes{offset_minutes}, nanos};
  if (leap) t.nanos += 1'000'000'000u;
  // An offset can carry 0000-01-01 or 9999-12-31 past the years that four digits can write.
  const int utc_year = static_cast<int>(year_month_day{floor<days>(t.seconds)}.year());
  if (utc_year < 0 || utc_year > 9999) return std::nullopt;
  return t;
}

}  // namespace vidlark

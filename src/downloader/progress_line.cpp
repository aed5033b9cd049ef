#include "downloader/progress_line.hpp"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <cmath>

namespace vidlark::downloader {
namespace {

// "\[download\]\s+(\d+\.?\d*)%" with Unicode white space and digits: RE2's \s and \d are
// ASCII-only, so the classes are spelled out.
constexpr const char* kPercentPattern =
    R"(\[download\][\t-\r\p{Zs}\x{85}\x{2028}\x{2029}]+(\p{Nd}+\.?\p{Nd}*)%)";
// The forms without a percentage: the total is unknown ("N/A%" or the bytes so far).
constexpr const char* kNoPercentPattern = R"(^\[download\]\s+N/A%)";
constexpr const char* kBytesSoFarPattern =
    R"(^\[download\]\s+(\d+(?:\.\d+)?)((?:[KMGTPEZY]i)?B)\s+at\s)";
constexpr const char* kTotalPattern = R"(\bof\s+~?\s*(\d+(?:\.\d+)?)((?:[KMGTPEZY]i)?B)\b)";
constexpr const char* kSpeedPattern = R"(\bat\s+(\d+(?:\.\d+)?(?:[KMGTPEZY]i)?B/s))";
constexpr const char* kEtaPattern = R"(\bETA\s+((?:\d+:)?\d+:\d+)\b)";
constexpr const char* kRetryPattern = R"(\bRetrying(?: fragments?(?: \d+)?)? \(\d+/(?:\d+|inf)\))";

// Compiled once for the process: RE2 objects may be shared by any number of threads.
struct Patterns {
  re2::RE2 percent{kPercentPattern};
  re2::RE2 no_percent{kNoPercentPattern};
  re2::RE2 bytes_so_far{kBytesSoFarPattern};
  re2::RE2 total{kTotalPattern};
  re2::RE2 speed{kSpeedPattern};
  re2::RE2 eta{kEtaPattern};
  re2::RE2 retry{kRetryPattern};
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

re2::StringPiece piece(std::string_view text) {
  return {text.data(), text.size()};
}

std::string_view view(re2::StringPiece text) {
  return {text.data(), text.size()};
}

std::optional<double> parse_decimal(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> whole_bytes(double value) {
  // Beyond this a double no longer converts to a 64-bit integer.
  constexpr double kLimit = 9.2e18;
  if (!std::isfinite(value) || value < 0 || value >= kLimit) return std::nullopt;
  return std::llround(value);
}

// Speed, total and time left, wherever they stand after the percentage.
void read_details(std::string_view rest, ProgressLine& line) {
  const auto& p = patterns();
  re2::StringPiece number, unit, text;
  if (re2::RE2::PartialMatch(piece(rest), p.total, &number, &unit))
    line.total_bytes = parse_byte_size(view(number), view(unit));
  if (re2::RE2::PartialMatch(piece(rest), p.speed, &text)) line.speed = std::string(view(text));
  if (re2::RE2::PartialMatch(piece(rest), p.eta, &text)) line.eta_seconds = parse_eta(view(text));
}

}  // namespace

std::optional<std::int64_t> parse_byte_size(std::string_view number, std::string_view unit) {
  static constexpr std::array<std::string_view, 9> kUnits = {"B",   "KiB", "MiB", "GiB", "TiB",
                                                             "PiB", "EiB", "ZiB", "YiB"};
  const auto value = parse_decimal(number);
  if (!value) return std::nullopt;
  for (size_t power = 0; power < kUnits.size(); ++power) {
    if (unit == kUnits[power])
      return whole_bytes(*value * std::pow(1024.0, static_cast<double>(power)));
  }
  return std::nullopt;
}

std::optional<std::int64_t> parse_eta(std::string_view text) {
  std::int64_t seconds = 0;
  int fields = 0;
  while (!text.empty()) {
    const auto colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.find_first_not_of("0123456789") != std::string_view::npos || field.empty() ||
        ec != std::errc() || end != field.data() + field.size() || ++fields > 3)
      return std::nullopt;
    // A time left that does not fit the clock is unknown, not a wrapped-around number.
    if (__builtin_mul_overflow(seconds, 60, &seconds) ||
        __builtin_add_overflow(seconds, value, &seconds))
      return std::nullopt;
    text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  }
  if (fields < 2) return std::nullopt;
  return seconds;
}

std::optional<ProgressLine> parse_progress_line(std::string_view text) {
  // The literal check spares the pattern engine the many lines that cannot match.
  if (text.find("[download]") == std::string_view::npos) return std::nullopt;
  const auto& p = patterns();
  ProgressLine line;
  re2::StringPiece input = piece(text), percent, number, unit;
  if (re2::RE2::FindAndConsume(&input, p.percent, &percent)) {
    line.percent = parse_decimal(view(percent));
    if (!line.percent) return ProgressLine{.readable = false};
    read_details(view(input), line);
    if (line.total_bytes)
      line.downloaded_bytes =
          whole_bytes(static_cast<double>(*line.total_bytes) * *line.percent / 100.0);
    return line;
  }
  if (re2::RE2::PartialMatch(piece(text), p.no_percent)) {
    read_details(text, line);
    return line;
  }
  if (re2::RE2::PartialMatch(piece(text), p.bytes_so_far, &number, &unit)) {
    line.downloaded_bytes = parse_byte_size(view(number), view(unit));
    read_details(text, line);
    return line;
  }
  return std::nullopt;
}

bool is_retry_line(std::string_view line) {
  return line.find("Retrying") != std::string_view::npos &&
         re2::RE2::PartialMatch(piece(line), patterns().retry);
}

}  // namespace vidlark::downloader

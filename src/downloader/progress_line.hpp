#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidlark::downloader {

// What one of yt-dlp's "[download]" progress lines (printed with --newline) says; a member
// the line leaves out, or gives as "Unknown", is empty.
struct ProgressLine {
  // False for a line that has the progress form but a percentage no number parser reads
  // (digits of another script): such a line is dropped, not logged.
  bool readable = true;
  std::optional<double> percent{};  // none for the forms without a total ("1.2MiB at …")
  std::string speed{};              // as printed: "2.99MiB/s"
  std::optional<std::int64_t> eta_seconds{};
  std::optional<std::int64_t> downloaded_bytes{};
  std::optional<std::int64_t> total_bytes{};  // also yt-dlp's estimate ("of ~10.00MiB")
  bool operator==(const ProgressLine&) const = default;
};

// None for a line that is no progress line.
std::optional<ProgressLine> parse_progress_line(std::string_view line);

// yt-dlp announces each new attempt after a failed read ("Got error: … Retrying (2/5)…"),
// on standard output or, in newer versions, as a warning on standard error.
bool is_retry_line(std::string_view line);

// "10.00MiB" → 10485760; yt-dlp writes sizes in binary units.
std::optional<std::int64_t> parse_byte_size(std::string_view number, std::string_view unit);

// "00:02" → 2, "01:02:03" → 3723.
std::optional<std::int64_t> parse_eta(std::string_view text);

}  // namespace vidlark::downloader

#pragma once

#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vidlark::downloader {

// Why yt-dlp failed, as a stable code the pages word in the user's language. `detail` is
// yt-dlp's own last error line, for the reader who wants it (and for a code the table does
// not know, the only thing that says what happened).
struct YtdlpFailure {
  std::string code;
  ErrorParams params;
  std::string detail;
  bool operator==(const YtdlpFailure&) const = default;
};

inline constexpr std::string_view kUnknownYtdlpError = "ytdlp.unknown";

// Every code `classify_ytdlp_error` can answer, the unknown one included.
std::span<const std::string_view> ytdlp_error_codes();

// The last line of yt-dlp's output that reports its error ("ERROR: ..."), without that
// word and without the advice to file a bug or update by hand: the application manages
// yt-dlp itself. Empty when no line reports one.
std::string last_error_line(std::string_view output);

// The code of one error line of yt-dlp (with or without its "ERROR:"), with its params.
YtdlpFailure classify_ytdlp_error(std::string_view line);

// What a failed run's standard error says: its last error line, classified; a run that
// printed none is unknown with its last line as the detail.
YtdlpFailure ytdlp_failure(std::string_view error_output);

}  // namespace vidlark::downloader

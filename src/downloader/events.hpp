#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/events.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

// Why a job failed, on its final "error" event: the text vidlark-invoke prints, and the code
// with its params that pages word themselves; `detail` is the tool's own words.
struct FailureReason {
  std::string text;
  std::string code;
  ErrorParams params;
  std::string detail;
  bool operator==(const FailureReason&) const = default;
};

// The codes of a job that failed without yt-dlp's word on it: it could not start, or it lost
// sight of yt-dlp.
inline constexpr std::string_view kJobNotStarted = "download.not_started";
inline constexpr std::string_view kJobLostYtdlp = "download.ytdlp_lost";
inline constexpr std::string_view kJobWroteOutsideFolder = "download.outside_folder";

struct ProgressPayload {
  std::string id;
  double progress = 0;
  // yt-dlp's text ("2.99MiB/s"), "-" when the job does not move; none while unknown (the
  // pages choose how to say so).
  std::optional<std::string> speed;
  std::string status;  // "downloading", "retrying", "queued", "paused", "finished", "error",
                       // "cancelled"
  // Written only when known, so pages that predate them read the payload as before.
  std::optional<std::int64_t> eta_seconds{};
  std::optional<std::int64_t> downloaded_bytes{};
  std::optional<std::int64_t> total_bytes{};
  std::optional<FailureReason> failure{};  // written as "error", "code", "params", "detail"
};

// A line the backend words itself also carries its code, so that a page can show it in the
// user's language; `message` stays the Chinese line for the log's readers and copies.
struct LogPayload {
  std::string id;
  std::string message;
  std::string level;   // "info" or "error"
  std::string code{};  // none for yt-dlp's own lines
  ErrorParams params{};
};

Json to_json(const ProgressPayload& payload);
Json to_json(const LogPayload& payload);

// Delivery failures are the sink's business; nothing here waits for or checks them.
void emit_progress(EventSink& events, const ProgressPayload& payload);
void emit_log(EventSink& events, const LogPayload& payload);

}  // namespace vidlark::downloader

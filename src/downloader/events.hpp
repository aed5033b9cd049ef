#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/events.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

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
};

struct LogPayload {
  std::string id;
  std::string message;
  std::string level;  // "info" or "error"
};

Json to_json(const ProgressPayload& payload);
Json to_json(const LogPayload& payload);

// Delivery failures are the sink's business; nothing here waits for or checks them.
void emit_progress(EventSink& events, const ProgressPayload& payload);
void emit_log(EventSink& events, const LogPayload& payload);

}  // namespace vidlark::downloader

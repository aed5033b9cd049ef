#pragma once

#include <string>

#include "util/events.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

struct ProgressPayload {
  std::string id;
  double progress = 0;
  std::string speed;
  std::string status;  // "downloading", "finished" or "error"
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

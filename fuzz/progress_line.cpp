// One line of a download's yt-dlp output, from either stream.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "downloader/download_job.hpp"

using namespace vidlark;

namespace {
struct NoEvents : EventSink {
  void emit(std::string_view, const Json&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoEvents events;
  static const downloader::LineHandler handler(events, "fuzz");
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  for (const auto stream : {platform::Stream::Out, platform::Stream::Err}) {
    const auto outcome = handler.classify(stream, line);
    // A log line goes to the pages as JSON text, which must be valid UTF-8.
    (void)write_compact_json(Json(outcome.message));
  }
  return 0;
}

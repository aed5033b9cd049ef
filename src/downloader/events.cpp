#include "downloader/events.hpp"

namespace vidlark::downloader {
namespace {

// One allocation for the members instead of one per insertion: a job can send events as
// fast as yt-dlp writes lines.
Json object_of(std::initializer_list<std::pair<const char*, Json>> members) {
  Json::object_t object;
  object.reserve(members.size());
  for (const auto& [key, value] : members) object.emplace_back(key, value);
  return Json(std::move(object));
}

}  // namespace

Json to_json(const ProgressPayload& payload) {
  return object_of({{"id", payload.id},
                    {"progress", payload.progress},
                    {"speed", payload.speed},
                    {"status", payload.status}});
}

Json to_json(const LogPayload& payload) {
  return object_of({{"id", payload.id}, {"message", payload.message}, {"level", payload.level}});
}

void emit_progress(EventSink& events, const ProgressPayload& payload) {
  events.emit(kDownloadProgressEvent, to_json(payload));
}

void emit_log(EventSink& events, const LogPayload& payload) {
  events.emit(kDownloadLogEvent, to_json(payload));
}

}  // namespace vidlark::downloader

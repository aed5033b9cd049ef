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
  Json json = object_of({{"id", payload.id},
                         {"progress", payload.progress},
                         {"speed", payload.speed ? Json(*payload.speed) : Json(nullptr)},
                         {"status", payload.status}});
  for (const auto& [key, value] : {std::pair{"eta_seconds", payload.eta_seconds},
                                   std::pair{"downloaded_bytes", payload.downloaded_bytes},
                                   std::pair{"total_bytes", payload.total_bytes}}) {
    if (value) json.get_ref<Json::object_t&>().emplace_back(key, *value);
  }
  if (const auto& failure = payload.failure) {
    auto& members = json.get_ref<Json::object_t&>();
    members.emplace_back("error", failure->text);
    members.emplace_back("code", failure->code);
    members.emplace_back("params", Json(failure->params));
    members.emplace_back("detail", failure->detail);
  }
  return json;
}

Json to_json(const LogPayload& payload) {
  Json json =
      object_of({{"id", payload.id}, {"message", payload.message}, {"level", payload.level}});
  if (!payload.code.empty()) {
    auto& members = json.get_ref<Json::object_t&>();
    members.emplace_back("code", payload.code);
    members.emplace_back("params", Json(payload.params));
  }
  return json;
}

void emit_progress(EventSink& events, const ProgressPayload& payload) {
  events.emit(kDownloadProgressEvent, to_json(payload));
}

void emit_log(EventSink& events, const LogPayload& payload) {
  events.emit(kDownloadLogEvent, to_json(payload));
}

}  // namespace vidlark::downloader

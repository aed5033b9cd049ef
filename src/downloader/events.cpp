#include "downloader/events.hpp"

namespace vidlark::downloader {

Json to_json(const ProgressPayload& payload) {
  Json json = Json::object();
  json["id"] = payload.id;
  json["progress"] = payload.progress;
  json["speed"] = payload.speed;
  json["status"] = payload.status;
  return json;
}

Json to_json(const LogPayload& payload) {
  Json json = Json::object();
  json["id"] = payload.id;
  json["message"] = payload.message;
  json["level"] = payload.level;
  return json;
}

void emit_progress(EventSink& events, const ProgressPayload& payload) {
  events.emit(kDownloadProgressEvent, to_json(payload));
}

void emit_log(EventSink& events, const LogPayload& payload) {
  events.emit(kDownloadLogEvent, to_json(payload));
}

}  // namespace vidlark::downloader

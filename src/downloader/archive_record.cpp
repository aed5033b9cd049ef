#include "downloader/archive_record.hpp"

#include "downloader/codes.hpp"
#include "downloader/events.hpp"
#include "storage/download_archive.hpp"

namespace vidlark::downloader {

void record_in_archive(EventSink& events, const JobRecord& record) {
  const auto& video = record.metadata;
  const std::string key = storage::archive_key(video.extractor.value_or(""), video.id);
  if (key.empty()) return;
  if (auto recorded = storage::record_download(key, Timestamp::now()); !recorded) {
    emit_log(events, {record.id,
                      "本次下载未能记入下载记录：" + recorded.error().message(),
                      "error",
                      std::string(codes::kArchiveNotRecorded),
                      {{"reason", recorded.error().message()}}});
  }
}

}  // namespace vidlark::downloader

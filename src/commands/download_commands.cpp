#include "commands/dispatcher.hpp"
#include "downloader/download_job.hpp"
#include "downloader/events.hpp"
#include "downloader/image.hpp"
#include "downloader/metadata.hpp"
#include "platform/platform.hpp"
#include "storage/store.hpp"

namespace vidlark::commands {
namespace {

constexpr std::string_view kHistoryNotRecorded = "本次下载未能记入历史记录：";

Answer fetch_metadata(AppContext& context, const Args& args) {
  auto url = args.string("url");
  if (!url) return std::unexpected(url.error());
  auto parse_mix_playlist = args.boolean("parseMixPlaylist");
  if (!parse_mix_playlist) return std::unexpected(parse_mix_playlist.error());
  auto result = downloader::fetch_metadata(context.events, *url, *parse_mix_playlist,
                                           context.config.thumbnail_host);
  if (!result) return error_text(result.error());
  return downloader::to_json(*result);
}

struct DownloadJob {
  std::string id;
  std::string url;
  downloader::DownloadOptions options;
  downloader::VideoMetadata metadata;
};

// The job's outcome goes into the history; when it cannot, the Logs page says so, since
// the user's file is left as it was and the entry would otherwise vanish unseen.
void run_and_record(EventSink& events, const DownloadJob& job) {
  const bool succeeded = downloader::run_download(events, job.id, job.url, job.options).has_value();
  auto recorded = storage::add_history_item(downloader::history_item_for(
      job.id, job.url, job.options, job.metadata, succeeded, Timestamp::now()));
  if (!recorded) {
    downloader::emit_log(
        events, {job.id, std::string(kHistoryNotRecorded) + recorded.error().message(), "error"});
  }
}

Answer start_download(AppContext& context, const Args& args) {
  auto url = args.string("url");
  if (!url) return std::unexpected(url.error());
  auto options = args.record("options", downloader::download_options_schema());
  if (!options) return std::unexpected(options.error());
  auto metadata = args.record("metadata", downloader::video_metadata_schema());
  if (!metadata) return std::unexpected(metadata.error());
  if (auto checked = downloader::check_address(*url); !checked) return error_text(checked.error());

  auto decoded = downloader::download_options_from_checked(*options);
  if (auto checked = downloader::check_download_options(decoded); !checked)
    return error_text(checked.error());
  auto video = downloader::video_metadata_from_checked(*metadata);
  if (decoded.section)
    decoded.section = downloader::with_known_end(*decoded.section, video.duration);

  DownloadJob job{platform::random_uuid_v4(), std::move(*url), std::move(decoded),
                  std::move(video)};
  std::string id = job.id;
  context.tasks.spawn(
      [&events = context.events, job = std::move(job)] { run_and_record(events, job); });
  return Json(std::move(id));
}

Answer fetch_image(AppContext& context, const Args& args) {
  auto url = args.string("url");
  if (!url) return std::unexpected(url.error());
  auto data_url = downloader::fetch_image(*url, context.config.ca_file);
  if (!data_url) return error_text(data_url.error());
  return Json(std::move(*data_url));
}

}  // namespace

void register_download_commands(CommandTable& table) {
  table.add("fetch_metadata", Runs::Async, fetch_metadata);
  table.add("start_download", Runs::Async, start_download);
  table.add("fetch_image", Runs::Async, fetch_image);
}

}  // namespace vidlark::commands

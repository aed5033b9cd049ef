#include <algorithm>
#include <atomic>

#include "commands/dispatcher.hpp"
#include "commands/downloads.hpp"
#include "commands/queue_access.hpp"
#include "commands/queue_end.hpp"
#include "commands/stored_settings.hpp"
#include "downloader/codes.hpp"
#include "downloader/download_job.hpp"
#include "downloader/events.hpp"
#include "downloader/image.hpp"
#include "downloader/job_queue.hpp"
#include "downloader/metadata.hpp"
#include "platform/platform.hpp"
#include "platform/power.hpp"
#include "storage/store.hpp"

namespace vidlark::commands {

class DownloadJobs {
 public:
  explicit DownloadJobs(AppContext& context)
      : context_(context),
        queue_end(context),
        queue(
            context.events, context.tasks,
            {.ended = [this](const auto& job, auto end) { notify_end(job, end); },
             .activity = [this](const auto& activity) { queue_end.activity_changed(activity); }}) {
    auto settings = storage::load_settings();
    apply(settings ? *settings : storage::default_settings());
  }

  // The one way the settings reach the jobs: read by the caller, never under the queue's lock.
  void apply(const storage::Settings& settings) {
    notifications_ = settings.notifications;
    queue.apply_settings({static_cast<size_t>(std::max(settings.max_concurrent_downloads, 1)),
                          {settings.ytdlp, context_.config.sponsorblock_api}});
  }

 private:
  AppContext& context_;
  std::atomic<bool> notifications_{true};

  // Only the outcomes the user did not cause himself, and only while the setting allows.
  void notify_end(const downloader::JobRecord& job, downloader::JobEnd end) {
    if (end == downloader::JobEnd::Cancelled || !notifications_) return;
    const bool finished = end == downloader::JobEnd::Finished;
    context_.windows.notify({.id = job.id,
                             .title = finished ? "下载完成" : "下载失败",
                             .body = job.metadata.title,
                             .words = std::string(finished ? kDownloadFinishedNotification
                                                           : kDownloadFailedNotification),
                             .values = {{"title", job.metadata.title}}});
  }

 public:
  QueueEnd queue_end;  // before the queue, which tells it until the queue is gone
  downloader::JobQueue queue;
};

namespace {

DownloadJobs& download_jobs(AppContext& context) {
  std::call_once(context.download_jobs_made,
                 [&] { context.download_jobs = std::make_shared<DownloadJobs>(context); });
  return *context.download_jobs;
}

downloader::JobQueue& jobs(AppContext& context) {
  return download_jobs(context).queue;
}

Answer fetch_metadata(AppContext& context, const Args& args) {
  auto url = args.string("url");
  if (!url) return std::unexpected(url.error());
  auto parse_mix_playlist = args.boolean("parseMixPlaylist");
  if (!parse_mix_playlist) return std::unexpected(parse_mix_playlist.error());
  auto result = downloader::fetch_metadata(context.events, *url, *parse_mix_playlist,
                                           context.config.thumbnail_host, stored_ytdlp_settings());
  if (!result) return error_text(result.error());
  return downloader::to_json(*result);
}

FollowedAnswer start_download(AppContext& context, const Args& args) {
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
  if (decoded.section) {
    if (auto checked = downloader::check_clip_section(*decoded.section, video.duration); !checked)
      return error_text(checked.error());
  }
  // A clip without an end runs to the video's known length: the end is fixed now, so that
  // a resumed job cuts the same part.
  if (decoded.section)
    decoded.section = downloader::with_known_end(*decoded.section, video.duration);
  std::string id = jobs(context).add(std::move(*url), std::move(decoded), std::move(video));
  return {Json(id), [&context, id] { jobs(context).admit(id); }};
}

// The job commands share one form: an id, and nothing but success or the reason for refusal.
template <Status (downloader::JobQueue::*Act)(const std::string&)>
Answer on_job(AppContext& context, const Args& args) {
  auto id = args.string("id");
  if (!id) return std::unexpected(id.error());
  return to_answer((jobs(context).*Act)(*id));
}

Answer list_jobs(AppContext& context, const Args&) {
  Json list = Json::array();
  for (const auto& job : jobs(context).list()) list.push_back(downloader::to_json(job));
  return list;
}

Answer fetch_image(AppContext& context, const Args& args) {
  auto url = args.string("url");
  if (!url) return std::unexpected(url.error());
  auto data_url = downloader::fetch_image(*url, context.config.ca_file, downloader::kMaxImageBytes,
                                          stored_ytdlp_settings().proxy);
  if (!data_url) return error_text(data_url.error());
  return Json(std::move(*data_url));
}

Answer get_after_queue(AppContext& context, const Args&) {
  return Json(std::string(downloader::after_queue_name(download_jobs(context).queue_end.choice())));
}

Answer set_after_queue(AppContext& context, const Args& args) {
  auto name = args.string("choice");
  if (!name) return std::unexpected(name.error());
  auto choice = downloader::after_queue_from_name(*name);
  if (!choice)
    return error_text(Error("未知的队列完成后操作：" + *name,
                            std::string(downloader::codes::kAfterQueueUnknown),
                            {{"choice", *name}}));
  download_jobs(context).queue_end.choose(*choice);
  return Json(nullptr);
}

// The system's reason stays as it said it, the detail: the page words what did not happen.
Error power_refusal(bool sleep, const std::string& reason) {
  return Error(
      (sleep ? "无法睡眠：" : "无法关机：") + reason,
      std::string(sleep ? downloader::codes::kSleepFailed : downloader::codes::kPowerOffFailed),
      {{"reason", reason}}, reason);
}

// The end of the page's countdown. Carried out once: the choice is gone afterwards, so a
// computer woken from sleep does not go back to sleep after its next download.
Answer power_action(AppContext& context, const Args& args) {
  auto action = args.string("action");
  if (!action) return std::unexpected(action.error());
  const auto choice = downloader::after_queue_from_name(*action);
  if (choice != downloader::AfterQueue::Sleep && choice != downloader::AfterQueue::PowerOff)
    return error_text(Error("未知的电源操作：" + *action,
                            std::string(downloader::codes::kPowerActionUnknown),
                            {{"action", *action}}));
  download_jobs(context).queue_end.choose(downloader::AfterQueue::Nothing);
  const std::string& bus = context.config.login_manager_bus;
  const bool sleep = choice == downloader::AfterQueue::Sleep;
  auto done = sleep ? platform::suspend_system(bus) : platform::power_off_system(bus);
  if (!done) return error_text(power_refusal(sleep, done.error().message()));
  return Json(nullptr);
}

}  // namespace

void register_download_commands(CommandTable& table) {
  table.add("fetch_metadata", Runs::Async, fetch_metadata);
  table.add_followed("start_download", start_download);
  table.add("fetch_image", Runs::Async, fetch_image);
  // Async: a change of a job's state waits for jobs.json to be written.
  table.add("cancel_download", Runs::Async, on_job<&downloader::JobQueue::cancel>);
  table.add("pause_download", Runs::Async, on_job<&downloader::JobQueue::pause>);
  table.add("resume_download", Runs::Async, on_job<&downloader::JobQueue::resume>);
  table.add("remove_job", Runs::Async, on_job<&downloader::JobQueue::remove>);
  table.add("list_jobs", Runs::Async, list_jobs);
  table.add("get_after_queue", Runs::Sync, get_after_queue);
  table.add("set_after_queue", Runs::Sync, set_after_queue);
  // Async: the login manager may be slow to answer.
  table.add("power_action", Runs::Async, power_action);
}

std::string queue_download(AppContext& context, std::string url,
                           downloader::DownloadOptions options, downloader::VideoMetadata video) {
  return jobs(context).start(std::move(url), std::move(options), std::move(video));
}

std::set<std::string> queued_download_urls(AppContext& context) {
  std::set<std::string> urls;
  for (const auto& job : jobs(context).list()) urls.insert(job.url);
  return urls;
}

size_t unfinished_downloads(AppContext& context) {
  return jobs(context).unfinished();
}

void pause_all_downloads(AppContext& context) {
  downloader::JobQueue& queue = jobs(context);
  for (const downloader::JobRecord& record : queue.list())
    if (record.state == downloader::JobState::Running ||
        record.state == downloader::JobState::Queued)
      (void)queue.pause(record.id);  // one that ended meanwhile has nothing to pause
}

void settings_changed(AppContext& context, const storage::Settings& settings) {
  download_jobs(context).apply(settings);
}

void end_downloads_for_exit(AppContext& context, DownloadsOnExit choice) {
  jobs(context).end_for_exit(choice == DownloadsOnExit::Keep ? downloader::ExitChoice::Keep
                                                             : downloader::ExitChoice::Stop);
}

}  // namespace vidlark::commands

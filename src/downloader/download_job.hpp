#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "downloader/file_name_budget.hpp"
#include "downloader/metadata.hpp"
#include "downloader/partial_files.hpp"
#include "downloader/progress_line.hpp"
#include "downloader/redaction.hpp"
#include "downloader/ytdlp_options.hpp"
#include "platform/process.hpp"
#include "platform/profile.hpp"
#include "storage/records.hpp"
#include "util/error.hpp"
#include "util/events.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

struct DownloadOptions {
  bool is_audio_only = false;
  std::string quality;
  std::string output_path;
  std::string output_format;
  std::optional<SubtitleOptions> subtitles{};
  std::optional<ClipSection> section{};
  bool operator==(const DownloadOptions&) const = default;
};

// The options as pages send them and jobs.json holds them.
const fields::Table<DownloadOptions>& download_options_fields();
const schema::TypePtr& download_options_schema();
DownloadOptions download_options_from_checked(const Json& json);
Json to_json(const DownloadOptions& options);
// What the schema cannot say: subtitle languages and clip times of the wrong form.
Status check_download_options(const DownloadOptions& options);

// What the settings add to every download.
struct DownloadSettings {
  storage::YtdlpSettings ytdlp;
  std::string sponsorblock_api;  // "" for yt-dlp's own server
};

struct ToolPaths {
  std::filesystem::path ytdlp;
  std::filesystem::path quickjs;
  std::filesystem::path ffmpeg;
};

// The folder the files go to: `output_path`, or when it is empty (the template would then
// start at the file system's root) the Downloads folder, else the home folder, else the
// current folder.
std::string output_folder(std::string_view output_path, std::string_view downloads,
                          std::string_view home);
std::string format_selector(std::string_view quality);
// `access`: the cookies and proxy arguments of the run (RunAccess).
std::vector<std::string> download_arguments(
    const ToolPaths& tools, const std::string& url, const DownloadOptions& options,
    const DownloadSettings& settings = {}, const std::vector<std::string>& access = {},
    const platform::ToolProfile& system = platform::native_profile());
std::string command_log_message(const std::filesystem::path& ytdlp,
                                const std::vector<std::string>& args);

// yt-dlp's bounds on a stalled connection, given explicitly so that how long a dead
// server holds a row does not depend on the defaults of whichever yt-dlp is installed:
// each read gives up after the timeout, and a download is tried this many more times.
inline constexpr const char* kSocketTimeoutSeconds = "20";
inline constexpr const char* kRetries = "5";
std::vector<std::string> stall_bound_arguments();

class RunObserver;

// Turns yt-dlp's output lines into the job's events. Holds the last percentage, so lines
// that carry none (an unknown total, a retry) keep the bar where it was.
class LineHandler {
 public:
  // `redactor` hides the run's secrets in every line it shows.
  LineHandler(EventSink& events, std::string job_id, RunObserver* observer = nullptr,
              Redactor redactor = {});
  LineHandler(const LineHandler&) = delete;
  LineHandler& operator=(const LineHandler&) = delete;

  // What one line becomes: a progress event, a log event, or (for a progress line whose
  // number cannot be read) nothing at all. A log line may also announce a retry or a file.
  struct Outcome {
    enum class Kind { Progress, Log, Nothing } kind;
    ProgressLine progress{};
    std::string message{};
    const char* level = "";
    bool retrying = false;
    std::optional<WrittenFile> written{};
  };
  Outcome classify(platform::Stream stream, std::string_view bytes) const;

  void handle(platform::Stream stream, std::string_view bytes);
  double last_percent() const { return last_percent_; }
  void set_last_percent(double percent) { last_percent_ = percent; }

 private:
  EventSink& events_;
  std::string job_id_;
  RunObserver* observer_;
  Redactor redactor_;
  double last_percent_ = 0;
};

// What a job's owner learns of, and may do to, one run of yt-dlp. Called on the run's thread.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // yt-dlp has started. Until `ended`, `child.kill()` may be called from any thread. False
  // when a stop was asked for before it started: the run then ends it at once.
  virtual bool started(platform::Child& child) { return (void)child, true; }
  // yt-dlp has ended and is about to be collected: `kill` must no longer reach it.
  virtual void ended() {}
  // Whether the owner ended the run (cancel, pause): a run it ended sends no final event.
  virtual bool stop_requested() const { return false; }
  virtual void wrote(const WrittenFile& file) { (void)file; }
  virtual void progressed(double percent) { (void)percent; }
  // The finished files, in the folder the user chose, the video first.
  virtual void saved(const std::vector<std::filesystem::path>& files) { (void)files; }
};

enum class RunEnd {
  Succeeded,
  Failed,
  Stopped,
  Held,  // did not start: a process of an earlier run still holds the job's files
};

inline constexpr std::string_view kFilesStillHeld =
    "上一次运行的进程仍在使用该任务的文件，请等它结束后再继续";
inline constexpr std::string_view kPathOutsideFolder =
    "yt-dlp 要写入下载文件夹之外的文件，已停止下载：";

// Drives one yt-dlp process from start to exit. yt-dlp writes into the job's work folder
// only (job_work_folder); a run that succeeds moves its files from there into the chosen
// folder, never over a file that is there. A line naming a file outside the work folder
// ends the run as failed at once. Sends the final event itself ("finished" or "error"),
// except for a run that its observer stopped or that could not start because an earlier
// run still holds the job's files.
RunEnd run_download(EventSink& events, const std::string& id, const std::string& url,
                    const DownloadOptions& options, RunObserver& observer,
                    const DownloadSettings& settings = {}, double start_percent = 0);
// Succeeds when yt-dlp exits with code 0.
Status run_download(EventSink& events, const std::string& id, const std::string& url,
                    const DownloadOptions& options, const DownloadSettings& settings = {});

// The folder the job's files go to, as `run_download` resolves it, and inside it the job's
// own work folder.
std::string job_output_folder(const DownloadOptions& options);
std::filesystem::path job_work_folder(const std::string& id, const DownloadOptions& options);

storage::HistoryItem history_item_for(const std::string& id, const std::string& url,
                                      const DownloadOptions& options, const VideoMetadata& metadata,
                                      std::string_view status, Timestamp ended,
                                      std::string file_path = {});

}  // namespace vidlark::downloader

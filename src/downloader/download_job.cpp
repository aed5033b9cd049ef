#include "downloader/download_job.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <system_error>

#include "downloader/codes.hpp"
#include "downloader/events.hpp"
#include "downloader/run_access.hpp"
#include "downloader/ytdlp_errors.hpp"
#include "helper_tools/tools.hpp"
#include "platform/platform.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace vidlark::downloader {
namespace {

// Each path obtains the tool folder anew, so a folder removed meanwhile is made again.
Result<ToolPaths> resolve_tools() {
  using helper_tools::Tool;
  ToolPaths tools;
  for (auto [path, tool] :
       {std::pair{&tools.ytdlp, Tool::Ytdlp}, std::pair{&tools.quickjs, Tool::Quickjs},
        std::pair{&tools.ffmpeg, Tool::Ffmpeg}}) {
    auto resolved = helper_tools::tool_path(tool);
    if (!resolved) return std::unexpected(resolved.error());
    *path = std::move(*resolved);
  }
  return tools;
}

}  // namespace

const fields::Table<DownloadOptions>& download_options_fields() {
  using D = DownloadOptions;
  static const fields::Table<D> table = {
      fields::required("is_audio_only", &D::is_audio_only, fields::flag()),
      fields::required("quality", &D::quality, fields::text()),
      fields::required("output_path", &D::output_path, fields::text()),
      fields::required("output_format", &D::output_format, fields::text()),
      fields::maybe("subtitles", &D::subtitles,
                    fields::record("SubtitleOptions", subtitle_option_fields()),
                    fields::Absent::LeftOut),
      fields::maybe("section", &D::section, fields::record("ClipSection", clip_section_fields()),
                    fields::Absent::LeftOut),
  };
  return table;
}

const schema::TypePtr& download_options_schema() {
  static const auto type = fields::record_schema("DownloadOptions", download_options_fields());
  return type;
}

DownloadOptions download_options_from_checked(const Json& json) {
  return fields::decode(json, download_options_fields());
}

Json to_json(const DownloadOptions& options) {
  return fields::encode(options, download_options_fields());
}

Status check_download_options(const DownloadOptions& options) {
  if (auto checked =
          check_format_choice(options.is_audio_only, options.quality, options.output_format);
      !checked)
    return checked;
  if (options.subtitles) {
    if (auto checked = check_subtitle_options(*options.subtitles); !checked) return checked;
  }
  if (options.section) return check_clip_section(*options.section);
  return {};
}

std::string output_folder(std::string_view output_path, std::string_view downloads,
                          std::string_view home) {
  for (const std::string_view folder : {output_path, downloads, home}) {
    if (!folder.empty()) return std::string(folder);
  }
  return ".";
}

std::string format_selector(std::string_view quality) {
  if (quality == "best") return "bestvideo+bestaudio/best";
  const std::string q(quality);
  return "bestvideo[height<=" + q + "]+bestaudio/best[height<=" + q + "]/best";
}

std::vector<std::string> download_arguments(const ToolPaths& tools, const std::string& url,
                                            const DownloadOptions& options,
                                            const DownloadSettings& settings,
                                            const std::vector<std::string>& access,
                                            const platform::ToolProfile& system) {
  std::vector<std::string> args = {"--js-runtimes", "quickjs:" + path_to_utf8(tools.quickjs),
                                   "--ffmpeg-location", path_to_utf8(tools.ffmpeg), url};
  std::ranges::copy(
      file_name_arguments(options.output_path, settings.ytdlp.filename_template, system),
      std::back_inserter(args));
  const bool keep_format = options.output_format == "original";
  if (options.is_audio_only) {
    args.push_back("-x");
    if (!keep_format) args.insert(args.end(), {"--audio-format", options.output_format});
  } else {
    args.insert(args.end(), {"-f", format_selector(options.quality)});
    if (!keep_format) args.insert(args.end(), {"--merge-output-format", options.output_format});
  }
  args.insert(args.end(), access.begin(), access.end());
  std::ranges::move(download_option_arguments(settings.ytdlp,
                                              {options.is_audio_only, options.output_format,
                                               options.subtitles, options.section},
                                              settings.sponsorblock_api),
                    std::back_inserter(args));
  const auto bounds = stall_bound_arguments();
  args.insert(args.end(), bounds.begin(), bounds.end());
  args.push_back("--newline");
  return args;
}

std::vector<std::string> stall_bound_arguments() {
  return {"--socket-timeout", kSocketTimeoutSeconds, "--retries",
          kRetries,           "--fragment-retries",  kRetries};
}

std::string command_text(const std::filesystem::path& ytdlp, const std::vector<std::string>& args) {
  std::string text = path_to_utf8(ytdlp);
  for (const auto& arg : args) text += " " + arg;
  return text;
}

std::string command_log_message(const std::filesystem::path& ytdlp,
                                const std::vector<std::string>& args) {
  return "正在执行命令: " + command_text(ytdlp, args);
}

LineHandler::LineHandler(EventSink& events, std::string job_id, RunObserver* observer,
                         Redactor redactor)
    : events_(events),
      job_id_(std::move(job_id)),
      observer_(observer),
      redactor_(std::move(redactor)) {}

LineHandler::Outcome LineHandler::classify(platform::Stream stream, std::string_view bytes) const {
  using Kind = Outcome::Kind;
  std::string line = decode_utf8_lossy(bytes);
  Outcome outcome{Kind::Log, {}, redactor_.apply(trim_unicode_whitespace(line)), "error"};
  if (stream == platform::Stream::Out) {
    if (auto progress = parse_progress_line(line)) {
      if (!progress->readable) return {Kind::Nothing};
      return {Kind::Progress, std::move(*progress)};
    }
    outcome.level = "info";
    outcome.written = written_file_in(line);
  }
  outcome.retrying = !outcome.written && is_retry_line(line);
  return outcome;
}

void LineHandler::handle(platform::Stream stream, std::string_view bytes) {
  auto outcome = classify(stream, bytes);
  switch (outcome.kind) {
    case Outcome::Kind::Progress: {
      const auto& line = outcome.progress;
      if (line.percent) last_percent_ = *line.percent;
      if (observer_) observer_->progressed(last_percent_);
      auto speed = line.speed.empty() ? std::nullopt : std::optional(line.speed);
      emit_progress(events_, {job_id_, last_percent_, std::move(speed), "downloading",
                              line.eta_seconds, line.downloaded_bytes, line.total_bytes});
      break;
    }
    case Outcome::Kind::Log:
      // Known before the line is shown: whoever acts on the line finds the file recorded.
      if (outcome.written && observer_) observer_->wrote(*outcome.written);
      emit_log(events_, {job_id_, std::move(outcome.message), outcome.level});
      if (outcome.retrying)
        emit_progress(events_, {job_id_, last_percent_, std::nullopt, "retrying"});
      break;
    case Outcome::Kind::Nothing:
      break;
  }
}

namespace {

ProgressPayload failed_event(const std::string& id, FailureReason reason) {
  ProgressPayload payload{id, 0.0, "-", "error"};
  payload.failure = std::move(reason);
  return payload;
}

// The step a job ended at before yt-dlp ran, as its log line says it: the failure's text
// follows the words.
struct UnreachedStep {
  std::string_view words;
  std::string_view code;
};
constexpr UnreachedStep kStartRefused{"下载未能开始：", codes::kStartRefused};
constexpr UnreachedStep kToolsUnavailable{"无法获取工具目录：", codes::kToolsUnavailable};
constexpr UnreachedStep kFolderNotCreated{"无法创建下载文件夹：", codes::kFolderNotCreated};
constexpr UnreachedStep kYtdlpNotStarted{"无法启动 yt-dlp：", codes::kYtdlpNotStarted};
constexpr UnreachedStep kYtdlpNotAwaited{"无法等待 yt-dlp 结束：", codes::kYtdlpNotAwaited};
// A failure whose text is the whole line, under its own code.
constexpr UnreachedStep kFailureAlone{};

// A job that ends before yt-dlp could run says why and ends its row on the page, which
// would otherwise wait for a final event for ever. The row words a failure that has a code of
// its own (an address, an option, a move) by it, any other by `code` with its text as the
// detail.
RunEnd end_before_run(EventSink& events, const std::string& id, UnreachedStep step,
                      const Error& error, std::string_view code = kJobNotStarted) {
  std::string text = std::string(step.words) + error.message();
  if (step.words.empty())
    emit_log(events, {id, text, "error", error.code(), error.params()});
  else
    emit_log(events, {id, text, "error", std::string(step.code), {{"reason", error.message()}}});
  FailureReason failure = error.code().empty()
                              ? FailureReason{text, std::string(code), {}, error.message()}
                              : FailureReason{text, error.code(), error.params(), error.detail()};
  emit_progress(events, failed_event(id, std::move(failure)));
  return RunEnd::Failed;
}

// What the row says of a run that yt-dlp ended with an error: its last error line, or
// failing one, the last line it printed at all.
FailureReason run_failure(std::string_view last_error, std::string_view last_line) {
  auto failure = ytdlp_failure(last_error.empty() ? last_line : last_error);
  return {"下载失败：" + failure.detail, std::move(failure.code), std::move(failure.params),
          std::move(failure.detail)};
}

// Waits without collecting the child, so that a kill in the meantime cannot reach a
// process that reuses its number.
void wait_for_end(platform::Child& child) {
  while (!child.wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1))) {
  }
}

}  // namespace

std::string job_output_folder(const DownloadOptions& options) {
  return output_folder(options.output_path, platform::downloads_dir(), platform::home_dir());
}

std::filesystem::path job_work_folder(const std::string& id, const DownloadOptions& options) {
  return downloader::job_work_folder(path_from_utf8(job_output_folder(options)), id);
}

namespace {

// Passes everything on to the owner's observer, and ends the run at the first file yt-dlp
// names outside the work folder: a template that the settings let through, or that a
// newer yt-dlp expands differently, must not write anywhere else.
class FolderGuard : public RunObserver {
 public:
  FolderGuard(RunObserver& owner, std::filesystem::path work)
      : owner_(owner), work_(std::move(work)) {}

  bool started(platform::Child& child) override {
    child_ = &child;
    return owner_.started(child);
  }
  void ended() override {
    child_ = nullptr;
    owner_.ended();
  }
  bool stop_requested() const override { return owner_.stop_requested(); }
  void wrote(const WrittenFile& file) override {
    if (!stray_ && !lies_inside(path_from_utf8(file.path), work_)) {
      stray_ = path_from_utf8(file.path);
      if (child_) child_->kill();
    }
    owner_.wrote(file);
  }
  void progressed(double percent) override { owner_.progressed(percent); }
  void saved(const std::vector<std::filesystem::path>& files) override { owner_.saved(files); }

  const std::optional<std::filesystem::path>& stray() const { return stray_; }

 private:
  RunObserver& owner_;
  std::filesystem::path work_;
  platform::Child* child_ = nullptr;
  std::optional<std::filesystem::path> stray_;
};

RunEnd end_with_stray_file(EventSink& events, const std::string& id,
                           const std::filesystem::path& stray,
                           std::filesystem::file_time_type since) {
  const std::string text = std::string(kPathOutsideFolder) + path_to_utf8(stray);
  emit_log(events, {id,
                    text,
                    "error",
                    std::string(codes::kWroteOutsideFolder),
                    {{"path", path_to_utf8(stray)}}});
  for (const auto& removed : remove_stray_file(stray, since)) {
    emit_log(events, {id,
                      "已删除文件夹之外的文件：" + path_to_utf8(removed),
                      "info",
                      std::string(codes::kRemovedOutsideFolder),
                      {{"path", path_to_utf8(removed)}}});
  }
  emit_progress(
      events,
      failed_event(id, {text, std::string(kJobWroteOutsideFolder), {}, path_to_utf8(stray)}));
  return RunEnd::Failed;
}

}  // namespace

RunEnd run_download(EventSink& events, const std::string& id, const std::string& url,
                    const DownloadOptions& options, RunObserver& observer,
                    const DownloadSettings& settings, double start_percent) {
  if (auto checked = check_address(url); !checked)
    return end_before_run(events, id, kStartRefused, checked.error());
  if (auto checked = check_download_options(options); !checked)
    return end_before_run(events, id, kStartRefused, checked.error());
  auto tools = resolve_tools();
  if (!tools) return end_before_run(events, id, kToolsUnavailable, tools.error());
  auto access = RunAccess::prepare(settings.ytdlp);
  if (!access) return end_before_run(events, id, kStartRefused, access.error());
  const std::filesystem::path chosen = path_from_utf8(job_output_folder(options));
  const std::filesystem::path work = job_work_folder(id, options);
  if (std::error_code ec; !std::filesystem::create_directories(work, ec) && ec)
    return end_before_run(events, id, kFolderNotCreated, Error(os_error_message(ec)));
  DownloadOptions resolved = options;
  resolved.output_path = path_to_utf8(work);
  const auto args = download_arguments(*tools, url, resolved, settings, access->arguments());
  const Redactor& redactor = access->redactor();
  emit_log(events, {id,
                    redactor.apply(command_log_message(tools->ytdlp, args)),
                    "info",
                    std::string(codes::kRunningCommand),
                    {{"command", redactor.apply(command_text(tools->ytdlp, args))}}});

  // Anything changed from here on may be the run's own.
  const auto run_start = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2);
  auto child = platform::Child::spawn({tools->ytdlp, args, job_lock_file(work)});
  if (!child && child.error().message() == platform::kLockHeldMessage) {
    emit_log(events,
             {id, std::string(kFilesStillHeld), "error", std::string(codes::kFilesStillHeld)});
    return RunEnd::Held;
  }
  if (!child) return end_before_run(events, id, kYtdlpNotStarted, child.error());
  FolderGuard guard(observer, work);
  if (!guard.started(*child)) child->kill();
  LineHandler handler(events, id, &guard, redactor);
  handler.set_last_percent(start_percent);
  std::optional<std::string_view> hint;
  std::string last_error, last_line;  // of standard error, its secrets hidden
  platform::read_lines(*child, [&](platform::Stream stream, std::string_view line) {
    handler.handle(stream, line);
    if (stream != platform::Stream::Err) return;
    if (!hint) hint = failure_hint(line);
    std::string shown = redactor.apply(trim_unicode_whitespace(decode_utf8_lossy(line)));
    if (shown.empty()) return;
    if (shown.starts_with("ERROR:")) last_error = shown;
    last_line = std::move(shown);
  });
  wait_for_end(*child);
  guard.ended();
  auto exit = child->wait();
  if (guard.stray()) return end_with_stray_file(events, id, *guard.stray(), run_start);
  if (!exit) return end_before_run(events, id, kYtdlpNotAwaited, exit.error(), kJobLostYtdlp);
  if (exit->success()) {
    auto saved = move_finished_files(work, chosen);
    if (!saved) return end_before_run(events, id, kFailureAlone, saved.error());
    for (const auto& file : *saved) {
      emit_log(events, {id,
                        "已保存：" + path_to_utf8(file),
                        "info",
                        std::string(codes::kSaved),
                        {{"path", path_to_utf8(file)}}});
    }
    remove_work_folder(work);
    guard.saved(*saved);
    emit_progress(events, {id, 100.0, "-", "finished"});
    return RunEnd::Succeeded;
  }
  if (observer.stop_requested()) return RunEnd::Stopped;
  if (hint)
    emit_log(events, {id, std::string(*hint), "error", std::string(failure_hint_code(*hint))});
  emit_progress(events, failed_event(id, run_failure(last_error, last_line)));
  return RunEnd::Failed;
}

Status run_download(EventSink& events, const std::string& id, const std::string& url,
                    const DownloadOptions& options, const DownloadSettings& settings) {
  RunObserver unobserved;
  const RunEnd end = run_download(events, id, url, options, unobserved, settings);
  if (end == RunEnd::Succeeded) return {};
  // Files an earlier run still holds are that run's to finish or leave.
  if (end != RunEnd::Held) remove_work_folder(job_work_folder(id, options));
  return fail("the download did not succeed");
}

storage::HistoryItem history_item_for(const std::string& id, const std::string& url,
                                      const DownloadOptions& options, const VideoMetadata& metadata,
                                      std::string_view status, Timestamp ended,
                                      std::string file_path) {
  return {id,
          metadata.title,
          metadata.thumbnail,
          url,
          options.output_path,
          ended,
          std::string(status),
          options.output_format,
          std::move(file_path)};
}

}  // namespace vidlark::downloader

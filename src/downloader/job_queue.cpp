#include "downloader/job_queue.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "downloader/archive_record.hpp"
#include "downloader/codes.hpp"
#include "downloader/events.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "storage/store.hpp"
#include "util/paths.hpp"

namespace vidlark::downloader {
namespace {

constexpr std::string_view kNotListed = "找不到该下载任务，它可能已经结束";
constexpr std::string_view kCannotPause = "该任务没有在下载或排队，无法暂停";
constexpr std::string_view kCannotResume = "该任务没有暂停或中断，无需继续";
constexpr std::string_view kCannotRemove = "请先暂停或取消该任务，再将其移除";
constexpr std::string_view kHistoryNotRecorded = "本次下载未能记入历史记录：";
constexpr std::string_view kPieceRemoved = "已删除未完成的文件：";
constexpr std::string_view kJobsNotStored = "下载任务列表未能保存：";

// How long closing the application waits for cancelled jobs to clean up.
constexpr auto kExitCleanupBound = std::chrono::seconds(30);

const char* history_status(JobEnd end) {
  switch (end) {
    case JobEnd::Finished:
      return "success";
    case JobEnd::Cancelled:
      return "cancelled";
    case JobEnd::Failed:
      break;
  }
  return "failed";
}

}  // namespace

// Lets the queue reach a run's process and learn what it writes. Every member runs on the
// run's thread and takes the queue's lock.
class JobQueue::Observer : public RunObserver {
 public:
  Observer(JobQueue& queue, Job& job) : queue_(queue), job_(job), percent_(job.percent) {}

  bool started(platform::Child& child) override {
    std::lock_guard lock(queue_.mutex_);
    if (job_.stop != Stop::None || queue_.closing_) return false;
    job_.child = &child;
    return true;
  }
  void ended() override {
    std::lock_guard lock(queue_.mutex_);
    job_.child = nullptr;
  }
  bool stop_requested() const override {
    std::lock_guard lock(queue_.mutex_);
    return job_.stop != Stop::None || queue_.closing_;
  }
  void wrote(const WrittenFile& file) override {
    std::lock_guard lock(queue_.mutex_);
    const WrittenFiles before = job_.record.files;
    remember(job_.record.files, file);
    // Also while the application closes: a job kept for the next start needs its files
    // known there, to remove them if the user drops it.
    if (job_.record.files != before) queue_.store(job_);
  }
  void progressed(double percent) override { percent_ = percent; }
  void saved(const std::vector<std::filesystem::path>& files) override {
    if (files.empty()) return;
    std::lock_guard lock(queue_.mutex_);
    job_.saved_file = path_to_utf8(files.front());
  }

  double percent() const { return percent_; }

 private:
  JobQueue& queue_;
  Job& job_;
  double percent_;  // written and read on the run's thread only
};

JobQueue::JobQueue(EventSink& events, TaskRunner& tasks, Hooks hooks)
    : events_(events), tasks_(tasks), hooks_(std::move(hooks)) {
  if (hooks_.persist) recover();
}

JobQueue::~JobQueue() {
  std::unique_lock lock(mutex_);
  closing_ = true;
  for (auto& job : jobs_) {
    if (job.child) job.child->kill();
  }
  changed_.wait(lock, [this] { return threads_ == 0; });
}

void JobQueue::recover() {
  auto stored = load_jobs();
  if (!stored) {
    reported_store_failure_ = true;
    emit_log(events_, {std::string(kJobsLogId),
                       std::string(kJobsNotRead) + stored.error().message(),
                       "error",
                       std::string(codes::kJobsUnreadable),
                       {{"reason", stored.error().message()}}});
    return;
  }
  for (auto& record : as_interrupted(std::move(*stored))) {
    const double percent = record.progress;
    jobs_.push_back(Job{std::move(record)});
    jobs_.back().percent = percent;  // a resumed job's bar starts where it was
  }
}

std::string JobQueue::add(std::string url, DownloadOptions options, VideoMetadata metadata) {
  std::lock_guard lock(mutex_);
  Job& job = jobs_.emplace_back(Job{{platform::random_uuid_v4(),
                                     std::move(url),
                                     std::move(options),
                                     std::move(metadata),
                                     JobState::Queued,
                                     {}}});
  job.admitted = false;
  store(job);
  return job.record.id;
}

void JobQueue::admit(const std::string& id) {
  std::lock_guard lock(mutex_);
  Job* job = find_listed(id);
  if (!job || job->admitted) return;
  job->admitted = true;
  if (job->record.state != JobState::Queued) return;  // paused before it was admitted
  schedule();
  if (job->record.state == JobState::Queued) emit_state(*job, "queued");
}

std::string JobQueue::start(std::string url, DownloadOptions options, VideoMetadata metadata) {
  std::string id = add(std::move(url), std::move(options), std::move(metadata));
  admit(id);
  return id;
}

void JobQueue::apply_settings(Settings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  schedule();
}

Status JobQueue::cancel(const std::string& id) {
  std::unique_lock lock(mutex_);
  Job* job = find_listed(id);
  if (!job) return fail(std::string(kNotListed), codes::kJobNotListed);
  if (job->record.state == JobState::Running) {
    job->stop = Stop::Cancel;
    if (job->child) job->child->kill();
    return {};
  }
  job->ending = true;
  lock.unlock();
  finish(*job, JobEnd::Cancelled);
  lock.lock();
  erase(*job);
  return {};
}

Status JobQueue::pause(const std::string& id) {
  std::lock_guard lock(mutex_);
  Job* job = find_listed(id);
  if (!job) return fail(std::string(kNotListed), codes::kJobNotListed);
  switch (job->record.state) {
    case JobState::Running:
      if (job->stop == Stop::None) job->stop = Stop::Pause;
      if (job->child) job->child->kill();
      return {};
    case JobState::Queued:
      job->record.state = JobState::Paused;
      store(*job);
      emit_state(*job, "paused");
      return {};
    case JobState::Paused:
    case JobState::Interrupted:
      break;
  }
  return fail(std::string(kCannotPause), codes::kCannotPause);
}

Status JobQueue::resume(const std::string& id) {
  std::lock_guard lock(mutex_);
  Job* job = find_listed(id);
  if (!job) return fail(std::string(kNotListed), codes::kJobNotListed);
  if (job->record.state != JobState::Paused && job->record.state != JobState::Interrupted)
    return fail(std::string(kCannotResume), codes::kCannotResume);
  job->record.state = JobState::Queued;
  store(*job);
  schedule();
  if (job->record.state == JobState::Queued) emit_state(*job, "queued");
  return {};
}

Status JobQueue::remove(const std::string& id) {
  std::unique_lock lock(mutex_);
  Job* job = find_listed(id);
  if (!job) return fail(std::string(kNotListed), codes::kJobNotListed);
  if (job->record.state != JobState::Paused && job->record.state != JobState::Interrupted)
    return fail(std::string(kCannotRemove), codes::kCannotRemove);
  job->ending = true;
  lock.unlock();
  remove_pieces(job->record);
  lock.lock();
  erase(*job);
  return {};
}

std::vector<JobRecord> JobQueue::list() const {
  std::lock_guard lock(mutex_);
  std::vector<JobRecord> records;
  for (const auto& job : jobs_) {
    if (job.ending) continue;
    records.push_back(job.record);
    records.back().progress = job.percent;
  }
  return records;
}

size_t JobQueue::unfinished() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) {
    return !job.ending &&
           (job.record.state == JobState::Running || job.record.state == JobState::Queued);
  }));
}

void JobQueue::end_for_exit(ExitChoice choice) {
  std::unique_lock lock(mutex_);
  if (choice == ExitChoice::Keep) {
    // The stored states stay as they are; the next start shows these jobs as interrupted.
    closing_ = true;
    for (auto& job : jobs_) {
      if (job.child) job.child->kill();
    }
    // Each run stores how far it had got as it ends; the process does not wait for them.
    changed_.wait_for(lock, kExitCleanupBound, [this] { return threads_ == 0; });
    return;
  }
  holding_ = true;
  std::vector<Job*> waiting;
  for (auto& job : jobs_) {
    if (job.ending) continue;
    if (job.record.state == JobState::Queued) {
      job.ending = true;
      waiting.push_back(&job);
    } else if (job.record.state == JobState::Running) {
      job.stop = Stop::Cancel;
      if (job.child) job.child->kill();
    }
  }
  lock.unlock();
  for (Job* job : waiting) finish(*job, JobEnd::Cancelled);
  lock.lock();
  for (Job* job : waiting) erase(*job);
  changed_.wait_for(lock, kExitCleanupBound, [this] { return threads_ == 0; });
  closing_ = true;
}

JobQueue::Job* JobQueue::find_listed(const std::string& id) {
  for (auto& job : jobs_) {
    if (job.record.id == id && !job.ending) return &job;
  }
  return nullptr;
}

void JobQueue::store(const Job& job) {
  if (!hooks_.persist) return;
  JobRecord record = job.record;
  record.progress = job.percent;
  if (auto stored = save_job(record); !stored) report_store_failure(stored.error());
}

void JobQueue::store_removal(const std::string& id) {
  if (!hooks_.persist) return;
  if (auto stored = forget_job(id); !stored) report_store_failure(stored.error());
}

// Once per queue: every later change would fail the same way.
void JobQueue::report_store_failure(const Error& error) {
  if (reported_store_failure_) return;
  reported_store_failure_ = true;
  emit_log(events_, {std::string(kJobsLogId),
                     std::string(kJobsNotStored) + error.message(),
                     "error",
                     std::string(codes::kJobsNotStored),
                     {{"reason", error.message()}}});
}

void JobQueue::schedule(std::optional<JobEnd> last_end) {
  if (closing_ || holding_) return tell_activity(last_end);
  const size_t limit = settings_.max_concurrent;
  auto running = static_cast<size_t>(std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) {
    return job.record.state == JobState::Running;
  }));
  for (auto& job : jobs_) {
    if (running >= limit) break;
    if (job.ending || !job.admitted || job.record.state != JobState::Queued) continue;
    job.record.state = JobState::Running;
    job.stop = Stop::None;
    store(job);
    ++running;
    launch(job);
  }
  tell_activity(last_end);
}

// A job that is on its way out still counts as running until it is erased, so that of two
// jobs ending at once only the later tells that none runs.
void JobQueue::tell_activity(std::optional<JobEnd> last_end) {
  const bool running = std::ranges::any_of(
      jobs_, [](const Job& job) { return job.record.state == JobState::Running; });
  if (running == running_) return;
  running_ = running;
  if (!hooks_.activity) return;
  const bool waiting = std::ranges::any_of(
      jobs_, [](const Job& job) { return !job.ending && job.record.state == JobState::Queued; });
  hooks_.activity({running, running ? std::nullopt : last_end, waiting});
}

void JobQueue::launch(Job& job) {
  ++threads_;
  emit_progress(events_, {job.record.id, job.percent, std::nullopt, "downloading"});
  try {
    tasks_.spawn([this, &job] { run(job); });
  } catch (const std::exception& e) {
    // Without a thread the job cannot run now; it waits, paused, for the user to retry.
    --threads_;
    job.record.state = JobState::Paused;
    store(job);
    emit_log(events_, {job.record.id,
                       std::string("无法开始下载：") + e.what(),
                       "error",
                       std::string(codes::kCouldNotStart),
                       {{"reason", e.what()}}});
    emit_state(job, "paused");
  }
}

void JobQueue::run(Job& job) {
  // The address and options never change once a job exists.
  const std::string id = job.record.id;
  const std::string url = job.record.url;
  const DownloadOptions options = job.record.options;
  DownloadSettings settings;
  {
    std::lock_guard lock(mutex_);
    settings = settings_.download;
  }
  Observer observer(*this, job);
  const RunEnd end = run_download(events_, id, url, options, observer, settings, job.percent);

  std::unique_lock lock(mutex_);
  const auto done = [&] {
    --threads_;
    changed_.notify_all();
  };
  if (closing_) {
    // Kept for the next start in the state it had, with how far it had got for its row.
    job.percent = observer.percent();
    store(job);
    return done();
  }
  job.percent = observer.percent();
  const Stop stop = std::exchange(job.stop, Stop::None);
  if (end == RunEnd::Held) {
    job.record.state = JobState::Interrupted;
    store(job);
    emit_state(job, "interrupted");
    schedule();
    return done();
  }
  if (end != RunEnd::Succeeded && stop == Stop::Pause) {
    job.record.state = JobState::Paused;
    store(job);
    emit_state(job, "paused");
    schedule();
    return done();
  }
  const JobEnd outcome = end == RunEnd::Succeeded ? JobEnd::Finished
                         : stop == Stop::Cancel   ? JobEnd::Cancelled
                                                  : JobEnd::Failed;
  job.ending = true;
  lock.unlock();
  finish(job, outcome);
  lock.lock();
  erase(job);
  schedule(outcome);
  done();
}

// The job's last steps, outside the lock: its files, its final event and its history entry.
void JobQueue::finish(Job& job, JobEnd end) {
  const JobRecord& record = job.record;
  if (end != JobEnd::Finished) remove_pieces(record);
  if (end == JobEnd::Cancelled) emit_progress(events_, {record.id, 0.0, "-", "cancelled"});
  auto recorded = storage::add_history_item(
      history_item_for(record.id, record.url, record.options, record.metadata, history_status(end),
                       Timestamp::now(), end == JobEnd::Finished ? job.saved_file : ""));
  if (!recorded) {
    emit_log(events_, {record.id,
                       std::string(kHistoryNotRecorded) + recorded.error().message(),
                       "error",
                       std::string(codes::kHistoryNotRecorded),
                       {{"reason", recorded.error().message()}}});
  }
  if (end == JobEnd::Finished) record_in_archive(events_, record);
  if (hooks_.ended) hooks_.ended(record, end);
}

// The job's work folder holds all that its runs wrote and nothing else. Files that an
// earlier version listed beside the user's own are left: their names alone cannot tell
// them from the user's.
void JobQueue::remove_pieces(const JobRecord& record) {
  for (const auto& piece : remove_work_folder(job_work_folder(record.id, record.options)))
    emit_log(events_, {record.id,
                       std::string(kPieceRemoved) + path_to_utf8(piece),
                       "info",
                       std::string(codes::kPartialRemoved),
                       {{"path", path_to_utf8(piece)}}});
}

void JobQueue::erase(Job& job) {
  store_removal(job.record.id);
  jobs_.remove_if([&](const Job& candidate) { return &candidate == &job; });
}

void JobQueue::emit_state(const Job& job, const char* status) {
  emit_progress(events_, {job.record.id, job.percent, "-", status});
}

}  // namespace vidlark::downloader

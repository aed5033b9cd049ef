#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "downloader/download_job.hpp"
#include "downloader/job_store.hpp"
#include "util/error.hpp"
#include "util/events.hpp"
#include "util/task_runner.hpp"

namespace vidlark::downloader {

// The log id of what the queue reports about its own list.
inline constexpr std::string_view kJobsLogId = "Jobs";
inline constexpr std::string_view kJobsNotRead = "下载任务列表无法读取：";

enum class JobEnd { Finished, Failed, Cancelled };

// Whether any job runs, told as it changes: when the first starts and when the last stops.
struct QueueActivity {
  bool running = false;
  // As the last one stops: how it ended; none for a pause or an interruption.
  std::optional<JobEnd> last_end{};
  bool waiting = false;  // jobs wait that nothing starts now (the application is closing)
};

// What the application does with its unfinished downloads when it is closed.
enum class ExitChoice {
  Stop,  // cancel every running and queued job: their partial files go, the history says so
  Keep,  // end the processes but keep the jobs, which the next start offers to resume
};

// The download jobs of one application: started in order, at most the settings' limit at
// once; each can be cancelled, paused and resumed; every change of state is stored in
// jobs.json, so a job outlives a crash. A queue made over a data folder whose jobs.json
// lists unfinished jobs takes them over as interrupted.
class JobQueue {
 public:
  struct Hooks {
    // After a job has ended and its history entry is written (not for an interrupted
    // application, which ends no job).
    std::function<void(const JobRecord& job, JobEnd end)> ended;
    // Called under the queue's lock, so it must return at once and never call the queue.
    std::function<void(const QueueActivity& activity)> activity{};
    // jobs.json is written on every change; off only to measure what that costs.
    bool persist = true;
  };

  // What the settings decide about the queue. They reach it only through `apply_settings`,
  // read by the caller outside the queue's lock; until then, the defaults.
  struct Settings {
    size_t max_concurrent = storage::kDefaultConcurrentDownloads;
    DownloadSettings download{};  // for each run as it starts
  };

  JobQueue(EventSink& events, TaskRunner& tasks, Hooks hooks);
  // Ends whatever still runs without recording it (as an application exit does) and waits
  // for the jobs' threads.
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Lists and stores the job behind all others and answers its new id; it neither runs nor
  // sends an event until it is admitted, so its id can reach the page first.
  std::string add(std::string url, DownloadOptions options, VideoMetadata metadata);
  void admit(const std::string& id);
  std::string start(std::string url, DownloadOptions options, VideoMetadata metadata);  // both

  // A raised limit starts waiting jobs at once; a lowered one lets running jobs finish.
  void apply_settings(Settings settings);
  // Each fails with a text for the user, changing nothing, on a job that is not listed or
  // is in no state for it.
  Status cancel(const std::string& id);
  Status pause(const std::string& id);
  Status resume(const std::string& id);  // a paused or interrupted job joins the queue again
  Status remove(const std::string& id);  // forgets a paused or interrupted job and its pieces

  std::vector<JobRecord> list() const;  // in the order they were started
  size_t unfinished() const;            // running or queued
  void end_for_exit(ExitChoice choice);

 private:
  enum class Stop { None, Cancel, Pause, Exit };
  struct Job {
    JobRecord record;
    Stop stop = Stop::None;
    bool ending = false;               // taken out of the user's hands on its way out of the list
    bool admitted = true;              // false from `add` until `admit`
    platform::Child* child = nullptr;  // while yt-dlp runs and may be killed
    double percent = 0;                // the last one reported, for a paused row
    std::string saved_file{};          // the video, where a finished run put it
  };
  class Observer;

  Job* find_listed(const std::string& id);
  void store(const Job& job);
  void store_removal(const std::string& id);
  void report_store_failure(const Error& error);
  void schedule(std::optional<JobEnd> last_end = std::nullopt);
  void tell_activity(std::optional<JobEnd> last_end);
  void launch(Job& job);
  void run(Job& job);
  void finish(Job& job, JobEnd end);
  void erase(Job& job);
  void remove_pieces(const JobRecord& record);
  void emit_state(const Job& job, const char* status);
  void recover();

  EventSink& events_;
  TaskRunner& tasks_;
  Hooks hooks_;
  mutable std::mutex mutex_;
  Settings settings_;
  std::condition_variable changed_;
  std::list<Job> jobs_;  // stable addresses: a running job's thread holds its own
  size_t threads_ = 0;
  // The application is ending: nothing starts, and a job that ends now is neither recorded
  // nor changed in jobs.json, which still learns the files it reports (for the next start).
  bool closing_ = false;
  bool holding_ = false;  // cancelling everything on the way out: nothing new starts
  bool running_ = false;  // as last told to `Hooks::activity`
  bool reported_store_failure_ = false;
};

}  // namespace vidlark::downloader

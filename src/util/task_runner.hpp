#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace vidlark {

// Runs detached tasks, each on its own thread: a download job blocks its thread for as
// long as yt-dlp runs, so a fixed pool would let long jobs starve short commands.
// drain() lets a caller wait until every task, and every task those started, has ended.
class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner();

  void spawn(std::function<void()> task);
  void drain();
  size_t active() const;

 private:
  void finished();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  size_t active_ = 0;
};

}  // namespace vidlark

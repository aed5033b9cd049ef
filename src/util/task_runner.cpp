#include "util/task_runner.hpp"

#include <cstdio>
#include <exception>
#include <thread>

namespace vidlark {

TaskRunner::~TaskRunner() {
  drain();
}

namespace {

void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vidlark: task ended with an exception: %s\n", e.what());
  }
}

}  // namespace

void TaskRunner::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++active_;
  }
  try {
    std::thread([this, task = std::move(task)] {
      run_guarded(task);
      finished();
    }).detach();
  } catch (...) {
    finished();  // no thread: nothing will end this task, and drain() must not wait for it
    throw;
  }
}

void TaskRunner::finished() {
  std::lock_guard lock(mutex_);
  if (--active_ == 0) idle_.notify_all();
}

void TaskRunner::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return active_ == 0; });
}

size_t TaskRunner::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

}  // namespace vidlark

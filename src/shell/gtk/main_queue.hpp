#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace vidlark::shell::gtk {

// The one way from other threads onto the GTK main thread: functions run there in the
// order they were posted, whichever thread posted them.
class MainQueue {
 public:
  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      if (scheduled_) return;
      scheduled_ = true;
    }
    // Always a new turn of the loop, also from the main thread, so order never depends
    // on who posted.
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::run, this, nullptr);
  }

 private:
  static gboolean run(gpointer self) {
    auto* queue = static_cast<MainQueue*>(self);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(queue->mutex_);
      batch.swap(queue->queue_);
      queue->scheduled_ = false;
    }
    for (auto& work : batch) work();
    return G_SOURCE_REMOVE;
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
};

}  // namespace vidlark::shell::gtk

#pragma once

#include <atomic>

#include "commands/context.hpp"
#include "downloader/after_queue.hpp"
#include "platform/power.hpp"

namespace vidlark::commands {

// What happens around the queue's work as a whole: the system is kept awake while a
// download runs, and once the queue has worked itself empty the user's choice is carried out
// (a notification, or the page's countdown to sleep or power-off). The choice lasts as long
// as the application runs: a power-off that a restart had kept would come as a surprise.
class QueueEnd {
 public:
  explicit QueueEnd(AppContext& context);

  // From the queue's hook, under its lock: returns at once.
  void activity_changed(const downloader::QueueActivity& activity);

  downloader::AfterQueue choice() const { return choice_; }
  void choose(downloader::AfterQueue choice) { choice_ = choice; }

 private:
  platform::AwakeSteps awake_steps();
  std::string awake_reason() const;
  void report_not_kept_awake(const Error& error);

  AppContext& context_;
  std::atomic<downloader::AfterQueue> choice_{downloader::AfterQueue::Nothing};
  std::atomic<bool> reported_not_kept_awake_{false};
  platform::SleepInhibitor inhibitor_;
};

}  // namespace vidlark::commands

#include "commands/queue_end.hpp"

#include <cstdio>

#include "commands/close_splash.hpp"
#include "downloader/job_queue.hpp"

namespace vidlark::commands {
namespace {

constexpr const char* kAwakeReason = "正在下载视频";
constexpr const char* kQueueDoneId = "queue-done";

}  // namespace

QueueEnd::QueueEnd(AppContext& context)
    : context_(context),
      inhibitor_(platform::system_awake_steps(context.config.login_manager_bus, kAwakeReason),
                 [this](const Error& error) { report_not_kept_awake(error); }) {}

// Once per run, and not on the page's log: a system without a login manager (a container,
// a desktop without one) refuses every time alike, and the downloads run all the same.
void QueueEnd::report_not_kept_awake(const Error& error) {
  if (reported_not_kept_awake_.exchange(true)) return;
  std::fprintf(stderr, "vidlark: cannot keep the system awake while downloading: %s\n",
               error.message().c_str());
}

void QueueEnd::activity_changed(const downloader::QueueActivity& activity) {
  inhibitor_.hold(activity.running);
  const auto choice = choice_.load();
  switch (downloader::after_queue_step(activity, choice)) {
    case downloader::AfterQueueStep::Nothing:
      return;
    case downloader::AfterQueueStep::Notify:
      context_.windows.notify({.id = kQueueDoneId,
                               .title = {},
                               .body = {},
                               .words = std::string(kQueueDoneNotification)});
      return;
    case downloader::AfterQueueStep::Countdown:
      // The countdown must be seen to be cancelled: the window comes up from the tray.
      context_.windows.show_window(kMainWindowLabel);
      context_.events.emit(kQueueEmptiedEvent, downloader::queue_emptied_payload(choice));
      return;
  }
}

}  // namespace vidlark::commands

#include "commands/queue_end.hpp"

#include <cstdio>
#include <memory>

#include "commands/close_splash.hpp"
#include "downloader/job_queue.hpp"

namespace vidlark::commands {
namespace {

constexpr const char* kAwakeReason = "正在下载视频";
constexpr const char* kQueueDoneId = "queue-done";

}  // namespace

QueueEnd::QueueEnd(AppContext& context)
    : context_(context),
      inhibitor_(awake_steps(), [this](const Error& error) { report_not_kept_awake(error); }) {}

// Worded each time it is taken, so that the system lists it in the language chosen by then.
platform::AwakeSteps QueueEnd::awake_steps() {
  auto held = std::make_shared<platform::AwakeSteps>();
  return {.take = [this, held]() -> Status {
            *held = platform::system_awake_steps(context_.config.login_manager_bus, awake_reason());
            return held->take();
          },
          .release =
              [held] {
                if (held->release) held->release();
              }};
}

std::string QueueEnd::awake_reason() const {
  std::string reason = context_.windows.native_text(kAwakeReasonText);
  return reason.empty() ? std::string(kAwakeReason) : reason;
}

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

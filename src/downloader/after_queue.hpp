#pragma once

#include <optional>
#include <string_view>

#include "downloader/job_queue.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

// What the user chose to happen once the queue has worked through its downloads.
enum class AfterQueue { Nothing, Notify, Sleep, PowerOff };

// The choice's names on the page protocol: "none", "notify", "sleep", "shutdown".
std::string_view after_queue_name(AfterQueue choice);
std::optional<AfterQueue> after_queue_from_name(std::string_view name);

enum class AfterQueueStep { Nothing, Notify, Countdown };

// What to do as the last running job stops. Only a queue that worked itself empty acts: the
// last job finished or failed and none waits. A queue the user emptied himself (he stopped
// or paused the last job), or one that the application is closing, does nothing; so does
// every change while a job still runs, which is why an application that starts with an
// empty queue never acts.
AfterQueueStep after_queue_step(const QueueActivity& activity, AfterQueue choice);

// The payload of the event that starts the page's countdown: {"action": "sleep"}.
Json queue_emptied_payload(AfterQueue choice);

}  // namespace vidlark::downloader

#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "commands/window_host.hpp"
#include "config/config.hpp"
#include "util/events.hpp"
#include "util/task_runner.hpp"

namespace vidlark::commands {

class DownloadJobs;
class SubscriptionChecks;

// What the shell hands every command: the configuration, the event broadcast, the task
// runner for asynchronous work and the windows.
struct AppContext {
  const Config& config;
  EventSink& events;
  TaskRunner& tasks;
  commands::WindowHost& windows;
  // The download jobs, made on first use (commands/downloads.hpp).
  std::shared_ptr<DownloadJobs> download_jobs{};
  std::once_flag download_jobs_made{};
  // The checks of followed feeds, made on first use (commands/subscription_commands.cpp);
  // ended before the download jobs they queue into.
  std::shared_ptr<SubscriptionChecks> subscriptions{};
  std::once_flag subscriptions_made{};
  // How many of them the background checks look at, as last stored by a command; read by
  // the window's close on the UI thread, which must not wait for the file.
  std::atomic<size_t> background_subscriptions{0};
};

}  // namespace vidlark::commands

#pragma once

#include <memory>
#include <mutex>

#include "commands/window_host.hpp"
#include "config/config.hpp"
#include "util/events.hpp"
#include "util/task_runner.hpp"

namespace vidlark::commands {

class DownloadJobs;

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
};

}  // namespace vidlark::commands

#pragma once

#include "commands/window_host.hpp"
#include "config/config.hpp"
#include "util/events.hpp"
#include "util/task_runner.hpp"

namespace vidlark::commands {

// What the shell hands every command: the configuration, the event broadcast, the task
// runner for asynchronous work and the windows.
struct AppContext {
  const Config& config;
  EventSink& events;
  TaskRunner& tasks;
  commands::WindowHost& windows;
};

}  // namespace vidlark::commands

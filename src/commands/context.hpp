#pragma once

#include "app/config.hpp"
#include "app/window_host.hpp"
#include "util/events.hpp"
#include "util/task_runner.hpp"

namespace vidlark::commands {

// What the shell hands every command: the configuration, the event broadcast, the task
// runner for asynchronous work and the windows.
struct AppContext {
  const app::Config& config;
  EventSink& events;
  TaskRunner& tasks;
  app::WindowHost& windows;
};

}  // namespace vidlark::commands

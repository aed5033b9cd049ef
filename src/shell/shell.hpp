#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/assets.hpp"
#include "commands/dispatcher.hpp"
#include "config/config.hpp"
#include "util/json.hpp"

namespace vidlark::shell {

// What a running shell offers to instrumented hosts (tests, benchmarks).
class ShellControl {
 public:
  virtual ~ShellControl() = default;
  // Evaluates a script in the page of a window; callable from any thread.
  virtual void run_script(std::string label, std::string script) = 0;
  // Ends the event loop; callable from any thread.
  virtual void quit() = 0;
  // The windows that exist, as GTK sees them: label, title, visible, width, height,
  // decorated, resizable. Main thread only.
  virtual Json window_states() const = 0;
};

struct ShellOptions {
  bridge::AssetTable assets;
  const commands::CommandTable* commands = &commands::command_table();
  Config config;
  // Lets WebKitWebDriver drive the windows; only hosts built for testing set it.
  bool automation = false;
  // A second start raises the running windows and ends instead of running beside them.
  bool single_instance = true;
  // The arguments after the program's name: addresses, vidlark: links, --import FILE. They
  // reach the running instance's page, this one's or the one a second start hands them to.
  std::vector<std::string> arguments;
  // Instrumented hosts only: a script injected into every page after the bridge, and
  // console messages copied to standard output.
  std::string probe_script;
  bool console_to_stdout = false;
  // Instrumented hosts only: the engine's website data (disk cache, storage databases) kept
  // in memory, to measure it against the engine's default. WebKitGTK only.
  bool ephemeral_website_data = false;
  // Called on the main thread once the windows exist.
  std::function<void(ShellControl&)> on_started;
};

// Creates the configured windows, runs the event loop until the application ends and
// returns the process exit status. Start-up failures are written to standard error.
int run_shell(ShellOptions options);

}  // namespace vidlark::shell

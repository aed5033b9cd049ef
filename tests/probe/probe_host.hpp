#pragma once

#include <string>

#include "shell/shell.hpp"

namespace vidlark::shell::probe {

// Runs the shell over `assets` with the application's commands plus probe commands, for
// tests and benchmarks:
// - probe_report {json}: prints {"report": <json>} on standard output;
// - probe_echo_sync / probe_echo_async {text}: answer the text, on the main thread or
//   from a task;
// - probe_emit {event, count}: emits `count` events {"seq": i} from a task, answers count;
// - probe_log_flood {count, per_second, prefix}: download-log lines at a steady rate;
// - probe_windows: the windows as GTK sees them.
// VIDLARK_PROBE_CONFIG names a JSON file of configuration overrides (release locations);
// with VIDLARK_PROBE_TRACE set, each application command reports {"asked": name} and
// {"answered": name}.
// Standard input takes JSON lines {"window": label, "script": js}; its end quits.
// Every page gets `window.__probe.report(value)` and reports {"frame": path} once its
// first frame after load is drawn, {"painted": path, "lang", "text"} with what the first
// frame with content in #app shows, and {"mounted": path} once #app has content. The
// language is the stored one, as the application's own start chooses it.
// `arguments` are the shell's, as the application's command line gives them (--hidden …).
int run_probe(bridge::AssetTable assets, std::vector<std::string> arguments = {});

}  // namespace vidlark::shell::probe

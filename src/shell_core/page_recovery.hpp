#pragma once

// What a shell does when a process of its web engine fails. Pure, so every case is tested
// without an engine; each shell reads its engine's report into a PageFailure and carries out
// the Recovery.

#include <string>
#include <string_view>

namespace vidlark::shell_core {

enum class PageFailure {
  PageProcessEnded,  // the process that runs the page ended (crashed, killed, out of memory)
  PageUnresponsive,  // that process stopped answering
  BrowserEnded,      // the engine's own process went, with every view
  HelperEnded,       // a process the engine starts again itself (GPU, utilities, other sites)
};

enum class Recovery {
  None,      // the engine recovers by itself, or the page may still answer
  Reload,    // the page's process is new or stuck: load the page again
  Recreate,  // the browser went with every view: make the engine and the views again
  GiveUp,    // a recovery already failed: say so and end, keeping the downloads
};

// `page_reloaded`: this view was already loaded again after an earlier failure. A page that
// fails again after that is taken as broken rather than reloaded for ever; one that only
// stays unresponsive is left alone, as a busy system makes pages slow too.
Recovery page_recovery(PageFailure failure, bool page_reloaded);

// The browser is made again at most once in a run; `browser_recreated` says it was.
Recovery browser_recovery(Recovery page, bool browser_recreated);

// The texts name the engine (`engine`, such as "WebView2") where the failure is its own.
std::string failure_text(PageFailure failure, std::string_view engine);

// The log line for a failure of `window`'s view and what was done about it.
std::string failure_log_line(std::string_view window, PageFailure failure, Recovery recovery,
                             std::string_view engine);

// The text of the box shown before the application ends on a failure it cannot recover from.
std::string give_up_text(PageFailure failure, std::string_view engine);

}  // namespace vidlark::shell_core

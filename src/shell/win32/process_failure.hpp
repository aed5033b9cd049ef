#pragma once

// What the shell does when a process of the web view runtime fails. Pure, so every case is
// tested without a runtime.

#include <string>
#include <string_view>

#include "shell/win32/webview2.hpp"

namespace vidlark::shell::win32 {

enum class Recovery {
  None,      // the runtime recovers by itself, or the page may still answer
  Reload,    // the page's process is new or stuck: load the page again
  Recreate,  // the browser went with every view: make the environment and the views again
  GiveUp,    // a recovery already failed: say so and end, keeping the downloads
};

// `page_reloaded`: this view was already loaded again after an earlier failure. A page that
// fails again after that is taken as broken rather than reloaded for ever; one that only
// stays unresponsive is left alone, as a busy system makes pages slow too.
Recovery page_recovery(COREWEBVIEW2_PROCESS_FAILED_KIND kind, bool page_reloaded);

// The browser is made again at most once in a run; `browser_recreated` says it was.
inline Recovery browser_recovery(Recovery page, bool browser_recreated) {
  return page == Recovery::Recreate && browser_recreated ? Recovery::GiveUp : page;
}

// The failure as the log line and the error box name it.
std::string_view failure_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// The log line for a failure of `window`'s view and what was done about it.
std::string failure_log_line(std::string_view window, COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                             Recovery recovery);

// The text of the box shown before the application ends on a failure it cannot recover from.
std::string give_up_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

}  // namespace vidlark::shell::win32

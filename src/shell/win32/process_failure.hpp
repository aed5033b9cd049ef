#pragma once

// WebView2's process failures read as the shell core's, whose decisions and texts the shell
// carries out (shell_core/page_recovery.hpp).

#include <string>
#include <string_view>

#include "shell/win32/webview2.hpp"
#include "shell_core/page_recovery.hpp"

namespace vidlark::shell::win32 {

using shell_core::browser_recovery;
using shell_core::Recovery;

// The engine, as the texts about its failures name it.
inline constexpr std::string_view kEngineName = "WebView2";

// Which of the core's failures a report of the runtime is. Any other process than the page's
// and the browser's (frames of other sites, which the pages have none of, the GPU, the
// helpers) is one the runtime starts again itself.
shell_core::PageFailure page_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

inline Recovery page_recovery(COREWEBVIEW2_PROCESS_FAILED_KIND kind, bool page_reloaded) {
  return shell_core::page_recovery(page_failure(kind), page_reloaded);
}

inline std::string failure_log_line(std::string_view window, COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                    Recovery recovery) {
  return shell_core::failure_log_line(window, page_failure(kind), recovery, kEngineName);
}

inline std::string give_up_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  return shell_core::give_up_text(page_failure(kind), kEngineName);
}

}  // namespace vidlark::shell::win32

#include "shell/win32/process_failure.hpp"

namespace vidlark::shell::win32 {

shell_core::PageFailure page_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return shell_core::PageFailure::BrowserEnded;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return shell_core::PageFailure::PageProcessEnded;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return shell_core::PageFailure::PageUnresponsive;
    default:
      return shell_core::PageFailure::HelperEnded;
  }
}

}  // namespace vidlark::shell::win32

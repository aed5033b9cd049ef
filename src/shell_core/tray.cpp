#include "shell_core/tray.hpp"

namespace vidlark::shell_core {

void run_tray_action(TrayAction action, TrayPrimitives& shell,
                     const std::function<size_t()>& unfinished) {
  switch (action) {
    case TrayAction::ShowWindow:
      shell.show_main_window();
      return;
    case TrayAction::PauseAll:
      shell.pause_all_downloads();
      return;
    case TrayAction::Quit:
      // Downloads running in the background are not ended without asking.
      if (const size_t count = unfinished(); count > 0) {
        shell.ask_before_quitting(count);
        return;
      }
      shell.end_application();
      return;
  }
}

}  // namespace vidlark::shell_core

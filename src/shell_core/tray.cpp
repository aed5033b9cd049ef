#include "shell_core/tray.hpp"

#include "shell_core/texts.hpp"

namespace vidlark::shell_core {

std::string tray_text(TrayAction action) {
  switch (action) {
    case TrayAction::ShowWindow:
      return texts::text("tray.showWindow");
    case TrayAction::PauseAll:
      return texts::text("tray.pauseAll");
    case TrayAction::Quit:
      return texts::text("tray.quit");
  }
  return {};
}

std::string tray_tooltip() {
  return texts::text("tray.tooltip");
}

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

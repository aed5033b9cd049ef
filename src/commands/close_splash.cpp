#include "commands/close_splash.hpp"

namespace vidlark::commands {

void close_splash(WindowHost& windows) {
  windows.close_window(kSplashWindowLabel);
  windows.show_window(kMainWindowLabel);
}

}  // namespace vidlark::commands

#include "app/close_splash.hpp"

namespace vidlark::app {

void close_splash(WindowHost& windows) {
  windows.close_window(kSplashWindowLabel);
  windows.show_window(kMainWindowLabel);
}

}  // namespace vidlark::app

#pragma once

#include "app/window_host.hpp"

namespace vidlark::app {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kSplashWindowLabel = "splashscreen";

// The splash goes first, so it is gone before the main window appears.
void close_splash(WindowHost& windows);

}  // namespace vidlark::app

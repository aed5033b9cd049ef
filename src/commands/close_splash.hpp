#pragma once

#include "commands/window_host.hpp"

namespace vidlark::commands {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kSplashWindowLabel = "splashscreen";

// The splash goes first, so it is gone before the main window appears.
void close_splash(WindowHost& windows);

}  // namespace vidlark::commands

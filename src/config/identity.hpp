#pragma once

#include "config/version.hpp"

namespace vidlark {

inline constexpr const char* kProductName = "Vidlark";
inline constexpr const char* kVersion = VIDLARK_VERSION;
// Names the per-user data folder; fixed for all releases.
inline constexpr const char* kAppIdentifier = "app.vidlark.desktop";
inline constexpr const char* kMainWindowTitle = "Vidlark - 视频下载 v" VIDLARK_VERSION;

}  // namespace vidlark

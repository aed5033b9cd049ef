#pragma once

namespace vidlark {

inline constexpr const char* kProductName = "Vidlark";
inline constexpr const char* kVersion = "1.1.0";
// Names the per-user data folder; fixed for all releases.
inline constexpr const char* kAppIdentifier = "app.vidlark.desktop";
inline constexpr const char* kMainWindowTitle = "Vidlark - 视频下载 v1.1.0";

}  // namespace vidlark

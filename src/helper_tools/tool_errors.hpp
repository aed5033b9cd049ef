#pragma once

// The failures of installing, updating and asking the helper tools that the pages word
// themselves: each a stable code ("tools.…") with its params, beside the Chinese text that
// stays the command's `error`.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vidlark::helper_tools {

inline constexpr std::string_view kDownloadStatusCode = "tools.download_status";
inline constexpr std::string_view kQuickjsInfoCode = "tools.quickjs_info_failed";
inline constexpr std::string_view kFfmpegInfoCode = "tools.ffmpeg_info_failed";
inline constexpr std::string_view kNoFfmpegAssetCode = "tools.no_ffmpeg_asset";
inline constexpr std::string_view kFfmpegDownloadCode = "tools.ffmpeg_download_failed";
inline constexpr std::string_view kMemberMissingCode = "tools.member_missing";
inline constexpr std::string_view kFfmpegMemberMissingCode = "tools.ffmpeg_member_missing";
inline constexpr std::string_view kSelfUpdateFailedCode = "tools.self_update_failed";
inline constexpr std::string_view kSelfUpdateTimeoutCode = "tools.self_update_timeout";
inline constexpr std::string_view kProbeTimeoutCode = "tools.probe_timeout";

// Every code above with the names of its params.
const std::map<std::string, std::set<std::string>>& tool_error_codes();

inline Error tool_error(std::string message, std::string_view code, ErrorParams params = {}) {
  return Error(std::move(message), std::string(code), std::move(params));
}

// A time limit as a param: whole seconds, or seconds with the fraction a shorter limit needs
// ("300", "0.3"), so that each language words the unit itself.
std::string seconds_param(std::chrono::milliseconds duration);

}  // namespace vidlark::helper_tools

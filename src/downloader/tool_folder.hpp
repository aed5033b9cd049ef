#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace vidlark::downloader {

// TEMPORARY stand-in for the tool locations of binary_manager (get_bin_dir and the tool
// file names): replace these three names with binary_manager's functions once it exists.
inline constexpr std::string_view kYtdlpFileName = "yt-dlp";
inline constexpr std::string_view kQuickjsFileName = "quickjs";
inline constexpr std::string_view kFfmpegFileName = "ffmpeg";

// The tool folder (data folder + "bin"), created with its parents when missing. Resolved
// afresh on every call, so a folder deleted while the application runs comes back.
Result<std::filesystem::path> tool_path(std::string_view file_name);

}  // namespace vidlark::downloader

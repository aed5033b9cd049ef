#include "platform/profile.hpp"

namespace vidlark::platform {

const ToolProfile& windows_profile() {
  static constexpr ToolProfile profile{
      .system_name = "Windows",
      .ytdlp_file = "yt-dlp.exe",
      .quickjs_file = "quickjs.exe",
      .ffmpeg_file = "ffmpeg.exe",
      .tool_file_mode = 0755,
      .ytdlp_asset = "yt-dlp.exe",
      .quickjs_archive_prefix = "quickjs-win-x86_64-",
      .quickjs_member = "qjs.exe",
      .quickjs_library_suffix = ".dll",
      .ffmpeg_system_mark = "win64",
      .ffmpeg_archive_suffix = ".zip",
      .ffmpeg_archive_format = ArchiveFormat::Zip,
      .ffmpeg_member = "ffmpeg.exe",
      .ffmpeg_member_ignores_ascii_case = true,
      .ffprobe_member = "ffprobe.exe",
      .no_ffmpeg_asset_message = "未找到适合 Windows 的 FFmpeg 发行包",
      .backslash_separates_paths = true,
      .max_file_name = 255,
      .max_path = 259,
      .paths_count_utf16_units = true,
  };
  return profile;
}

}  // namespace vidlark::platform

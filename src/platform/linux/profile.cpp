#include "platform/profile.hpp"

namespace vidlark::platform {

const ToolProfile& linux_profile() {
  static constexpr ToolProfile profile {
    .system_name = "Linux", .ytdlp_file = "yt-dlp", .quickjs_file = "quickjs",
    .ffmpeg_file = "ffmpeg", .tool_file_mode = 0755,
#if defined(__aarch64__)
    .ytdlp_asset = "yt-dlp_linux_aarch64",
#else
    .ytdlp_asset = "yt-dlp_linux",
#endif
    .quickjs_archive_prefix = "quickjs-linux-x86_64-", .quickjs_member = "qjs",
    .quickjs_library_suffix = "",
#if defined(__aarch64__)
    .ffmpeg_system_mark = "linuxarm64",
#else
    .ffmpeg_system_mark = "linux64",
#endif
    .ffmpeg_archive_suffix = ".tar.xz", .ffmpeg_archive_format = ArchiveFormat::TarXz,
    .ffmpeg_member = "ffmpeg", .ffmpeg_member_ignores_ascii_case = false,
    .ffprobe_member = "ffprobe",
    .no_ffmpeg_asset_message = "未找到适合 Linux 的 FFmpeg 发行包",
    .backslash_separates_paths = false, .max_file_name = 255,
    .max_path = 4095,  // PATH_MAX less the terminating NUL
        .paths_count_utf16_units = false,
  };
  return profile;
}

}  // namespace vidlark::platform

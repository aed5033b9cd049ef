#pragma once

// Every value of the external tools that differs between operating systems: file names,
// release assets, archive layouts and messages. Both profiles are plain data, so the
// Windows values are exercised by the same code and tests on Linux.

#include <string_view>

namespace vidlark::platform {

enum class ArchiveFormat { Zip, TarXz };

struct ToolProfile {
  std::string_view system_name;  // "Windows", "Linux"

  // Tool files, directly inside the tool folder, and the mode they are written with.
  std::string_view ytdlp_file;
  std::string_view quickjs_file;
  std::string_view ffmpeg_file;
  unsigned tool_file_mode;

  // yt-dlp: the file of the latest release that is this system's executable.
  std::string_view ytdlp_asset;

  // QuickJS: archive prefix + version + ".zip"; the executable member and the suffix of
  // libraries that are installed beside it ("" for none).
  std::string_view quickjs_archive_prefix;
  std::string_view quickjs_member;
  std::string_view quickjs_library_suffix;

  // FFmpeg: the asset marks of this system's build, its archive and the executable in it.
  std::string_view ffmpeg_system_mark;  // "win64", "linux64"
  std::string_view ffmpeg_archive_suffix;
  ArchiveFormat ffmpeg_archive_format;
  std::string_view ffmpeg_member;
  bool ffmpeg_member_ignores_ascii_case;
  // Installed beside it: yt-dlp's steps that read a file's streams or length (cutting
  // SponsorBlock segments, a cover in Matroska) need FFmpeg's probe.
  std::string_view ffprobe_member;
  std::string_view no_ffmpeg_asset_message;

  // Whether "\" separates folders in this system's paths (it does not in archive names).
  bool backslash_separates_paths;

  // The longest file name and the longest whole path the downloads may get, counted in
  // this system's own units: bytes on Linux, UTF-16 code units on Windows (whose paths are
  // held to MAX_PATH unless long paths were turned on, which a program cannot count on).
  unsigned max_file_name;
  unsigned max_path;
  bool paths_count_utf16_units;
};

const ToolProfile& windows_profile();
const ToolProfile& linux_profile();

// The profile of the system this build runs on.
const ToolProfile& native_profile();

}  // namespace vidlark::platform

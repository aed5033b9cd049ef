#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::testing {

inline const std::filesystem::path kSystemYtdlp = "/usr/bin/yt-dlp";
inline const std::filesystem::path kSystemFfmpeg = "/usr/bin/ffmpeg";
inline const std::filesystem::path kSystemFfprobe = "/usr/bin/ffprobe";

// Puts Debian's yt-dlp (behind tests/support/debian-ytdlp.sh, which drops the argument pair
// that release does not know), ffmpeg and ffprobe into the profile's tool folder, as an
// install leaves them. `extra` arguments follow the application's (each single-quoted: none
// may hold a quote).
inline void install_system_tools(const TempProfile& profile,
                                 const std::vector<std::string>& extra = {}) {
  std::filesystem::create_directories(profile.bin_dir());
  if (extra.empty()) {
    std::filesystem::copy_file(VIDLARK_DEBIAN_YTDLP, profile.bin_dir() / "yt-dlp");
  } else {
    std::string appended;
    for (const auto& arg : extra) appended += " '" + arg + "'";
    write_executable(
        profile.bin_dir() / "yt-dlp",
        "#!/bin/sh\nexec " + std::string(VIDLARK_DEBIAN_YTDLP) + " \"$@\"" + appended + "\n");
  }
  std::filesystem::create_symlink(kSystemFfmpeg, profile.bin_dir() / "ffmpeg");
  std::filesystem::create_symlink(kSystemFfprobe, profile.bin_dir() / "ffprobe");
}

// What ffprobe says of a file: `entries` such as "format=duration" or "stream=codec_type",
// one value a line.
inline std::vector<std::string> probe(const std::filesystem::path& file,
                                      const std::string& entries) {
  auto run = platform::run_captured({kSystemFfprobe,
                                     {"-v", "error", "-show_entries", entries, "-of",
                                      "default=noprint_wrappers=1:nokey=1", file.string()}});
  std::vector<std::string> values;
  if (!run || !run->status.success()) return values;
  std::string line;
  for (const char c : run->out) {
    if (c != '\n') {
      line += c;
    } else if (!line.empty()) {
      values.push_back(std::exchange(line, {}));
    }
  }
  return values;
}

// Seconds, or -1 when ffprobe cannot tell.
inline double media_duration(const std::filesystem::path& file) {
  const auto values = probe(file, "format=duration");
  return values.empty() ? -1 : std::stod(values.front());
}

// A short clip with a picture and a sound track, made by the real ffmpeg.
inline Status make_clip(const std::filesystem::path& target, int seconds = 1) {
  std::filesystem::create_directories(target.parent_path());
  const std::string duration = std::to_string(seconds);
  auto run =
      platform::run_captured({kSystemFfmpeg,
                              {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=duration=" + duration + ":size=160x120:rate=10", "-f",
                               "lavfi", "-i", "sine=frequency=440:duration=" + duration, "-c:v",
                               "mpeg4", "-c:a", "aac", "-shortest", target.string()}});
  if (!run) return std::unexpected(run.error());
  if (!run->status.success()) return fail("ffmpeg could not make the clip: " + run->err);
  return {};
}

}  // namespace vidlark::testing

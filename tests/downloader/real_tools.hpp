#pragma once

#include <filesystem>
#include <string>

#include "platform/process.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::testing {

inline const std::filesystem::path kSystemYtdlp = "/usr/bin/yt-dlp";
inline const std::filesystem::path kSystemFfmpeg = "/usr/bin/ffmpeg";

// Puts Debian's yt-dlp and ffmpeg into the profile's tool folder. That yt-dlp predates
// "--js-runtimes", so the shim in front of it drops that pair and passes the rest on.
inline void install_system_tools(const TempProfile& profile) {
  std::filesystem::create_directories(profile.bin_dir());
  write_executable(profile.bin_dir() / "yt-dlp", R"(#!/bin/sh
skip=0
for arg do
  if [ "$skip" = 1 ]; then skip=0
  elif [ "$arg" = --js-runtimes ]; then skip=1
  else set -- "$@" "$arg"
  fi
  shift
done
exec )" + kSystemYtdlp.string() + R"( "$@"
)");
  std::filesystem::create_symlink(kSystemFfmpeg, profile.bin_dir() / "ffmpeg");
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

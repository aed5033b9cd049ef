#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.hpp"
#include "support/temp_profile.hpp"
#include "util/paths.hpp"

namespace vidlark::testing {

// The stand-in yt-dlp's file in the profile's tool folder, named as this system names it.
inline std::filesystem::path fake_ytdlp_path(const TempProfile& profile) {
  return profile.bin_dir() / platform::native_profile().ytdlp_file;
}

// A stand-in yt-dlp in the profile's tool folder that records its arguments and then runs
// `steps` (see tests/support/test_child.cpp).
inline void install_fake_ytdlp(const TempProfile& profile, std::vector<std::string> steps) {
  steps.insert(steps.begin(), {"record-args", path_to_utf8(profile.root() / "ytdlp-args")});
  install_stand_in(fake_ytdlp_path(profile), steps);
}

// Replays `out` on standard output and `err` on standard error, then exits with `code`.
inline void install_replaying_ytdlp(const TempProfile& profile, std::string_view out,
                                    std::string_view err = "", int code = 0) {
  install_fake_ytdlp(
      profile, {"out", std::string(out), "err", std::string(err), "exit", std::to_string(code)});
}

// The arguments of the fake's last run.
inline std::vector<std::string> recorded_ytdlp_args(const TempProfile& profile) {
  const std::string raw = read_text(profile.root() / "ytdlp-args");
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1) {
    args.push_back(raw.substr(start, end - start));
  }
  return args;
}

inline std::vector<RecordedEvent> events_named(const RecordingEvents& events,
                                               std::string_view name) {
  std::vector<RecordedEvent> matching;
  for (auto& event : events.events()) {
    if (event.name == name) matching.push_back(event);
  }
  return matching;
}

}  // namespace vidlark::testing

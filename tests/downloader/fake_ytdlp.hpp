#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_profile.hpp"

namespace vidlark::testing {

// A stand-in yt-dlp in the profile's tool folder that records its arguments and replays
// fixed output. `body` is shell code run after the arguments are recorded.
inline void install_fake_ytdlp(const TempProfile& profile, std::string_view body) {
  const auto args_file = profile.root() / "ytdlp-args";
  write_executable(profile.bin_dir() / "yt-dlp", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" +
                                                     args_file.string() + "'\n" +
                                                     std::string(body) + "\n");
}

// Replays `out` on standard output and `err` on standard error, then exits with `code`.
inline void install_replaying_ytdlp(const TempProfile& profile, std::string_view out,
                                    std::string_view err = "", int code = 0) {
  write_text(profile.root() / "fake-out", out);
  write_text(profile.root() / "fake-err", err);
  install_fake_ytdlp(profile, "cat '" + (profile.root() / "fake-out").string() + "'\ncat '" +
                                  (profile.root() / "fake-err").string() + "' >&2\nexit " +
                                  std::to_string(code));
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

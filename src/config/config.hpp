#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vidlark {

// The video platform's image host that serves stills under /vi/<id>/mqdefault.jpg.
inline constexpr std::string_view kFallbackThumbnailHost = "i.ytimg.com";

// The domains of that platform's own pages: only their videos have stills on that host.
inline constexpr std::string_view kVideoSiteDomains[] = {"youtube.com", "youtu.be",
                                                         "youtube-nocookie.com"};

// Where the remote release locations live. The application runs with the compiled-in
// defaults; the developer tool can point them at a local server.
struct Config {
  std::string ytdlp_release_origin = "https://github.com";
  std::string quickjs_release_origin = "https://bellard.org";
  std::string github_api_origin = "https://api.github.com";
  std::string ffmpeg_builds_owner = "BtbN";
  std::string thumbnail_host{kFallbackThumbnailHost};
  std::string sponsorblock_api;        // the SponsorBlock server; empty: yt-dlp's own choice
  std::optional<std::string> ca_file;  // PEM file of extra certificate authorities to trust
  // The D-Bus address of the login manager that sleeps, powers off and holds off sleep;
  // empty: the system bus. Tests name a bus of their own, never the system's.
  std::string login_manager_bus;
};

// Overrides members of `base` with those of a JSON object; an unknown member is an error.
Result<Config> apply_config_overrides(Config base, std::string_view json_text);

}  // namespace vidlark

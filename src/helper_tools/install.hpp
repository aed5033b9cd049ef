#pragma once

// Installing and updating the external tools from their release locations.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "helper_tools/tools.hpp"
#include "http/http.hpp"
#include "platform/profile.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace vidlark::helper_tools {

// Bounds on what a release location can make an install hold or wait for.
struct DownloadLimits {
  uint64_t tool_bytes = 512 * http::kMiB;        // an executable or an archive of them
  uint64_t release_info_bytes = 8 * http::kMiB;  // a version record or release description
  http::SpeedFloor speed_floor{};
};

// How far the download of one tool has come. An install starts with a report of nothing
// received; a finished download ends with one whose total is what was received.
struct InstallProgress {
  Tool tool = Tool::Ytdlp;
  uint64_t received = 0;
  std::optional<uint64_t> total;  // the announced length, when the server gave one
};
using InstallProgressReport = std::function<void(const InstallProgress&)>;

struct ToolSources {
  const Config& config;
  const platform::ToolProfile& profile = platform::native_profile();
  // yt-dlp's self-update is killed, with all it started, when it runs longer than this.
  std::chrono::milliseconds self_update_timeout = std::chrono::minutes(5);
  DownloadLimits limits{};
  // Called on the installing thread for every piece of a tool's download; unset: nobody
  // is told.
  InstallProgressReport progress{};
  // The user's proxy for every download and for yt-dlp's self-update; empty: none.
  std::string proxy{};
};

// Bytes received so far and the announced length, when there is one.
using ByteProgress = std::function<void(uint64_t received, std::optional<uint64_t> total)>;

// GET whose body is kept only for a 2xx status; any other status fails with
// `status_failure(status)`, and a body of more than `max_bytes` fails the request. The
// announced length is reserved up front, so a large body is held once and never copied
// while it grows. `on_bytes` hears of every piece of a 2xx body, and once more at the end
// with the total when the length was not announced.
Result<std::string> download_bytes(const http::Client& client, std::string_view url,
                                   const std::function<Error(int status)>& status_failure,
                                   uint64_t max_bytes, const ByteProgress& on_bytes = {});

// Writes a tool file through a temporary file in its folder (created when missing).
Status write_tool_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

// Each installs one tool into the tool folder and answers its path. Calls for the same
// tool that overlap in time share one download.
Result<std::filesystem::path> download_ytdlp(const ToolSources& sources);
Result<std::filesystem::path> download_quickjs(const ToolSources& sources);
Result<std::filesystem::path> download_ffmpeg(const ToolSources& sources);
// How many calls so far found an install of their tool running and waited for it; this
// makes the sharing observable from outside.
size_t shared_install_waits();

// Installs whichever tools are missing, in order; stops at the first failure.
Status init_ytdlp(const ToolSources& sources);
// Answer texts of the update commands, or their error texts.
Result<std::string> update_ytdlp(const ToolSources& sources);
Result<std::string> update_quickjs(const ToolSources& sources);
Result<std::string> update_ffmpeg(const ToolSources& sources);

struct ReleaseAsset {
  std::string name;
  std::string url;
};

// The FFmpeg build of this system among a release's assets, by the profile's marks.
std::optional<ReleaseAsset> choose_ffmpeg_asset(const Json& release,
                                                const platform::ToolProfile& profile);

// The release locations, built from the configured origins.
std::string ytdlp_url(const ToolSources& sources);
std::string quickjs_latest_url(const ToolSources& sources);
std::string quickjs_archive_url(const ToolSources& sources, std::string_view version);
std::string ffmpeg_release_url(const ToolSources& sources);

}  // namespace vidlark::helper_tools

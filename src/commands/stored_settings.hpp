#pragma once

#include "commands/context.hpp"
#include "downloader/download_job.hpp"
#include "storage/store.hpp"

namespace vidlark::commands {

// The yt-dlp settings as stored now, read anew by every run so that a change applies to the
// next one; an unreadable file gives the defaults (its reader has already set it aside and
// said so).
inline storage::YtdlpSettings stored_ytdlp_settings() {
  auto settings = storage::load_settings();
  return settings ? settings->ytdlp : storage::YtdlpSettings{};
}

inline downloader::DownloadSettings download_settings(const AppContext& context) {
  return {stored_ytdlp_settings(), context.config.sponsorblock_api};
}

}  // namespace vidlark::commands

#pragma once

#include <set>
#include <string>

#include "commands/context.hpp"
#include "downloader/download_job.hpp"
#include "downloader/metadata.hpp"

namespace vidlark::commands {

// Queues a download as start_download does, behind all others; answers its id.
std::string queue_download(AppContext& context, std::string url,
                           downloader::DownloadOptions options, downloader::VideoMetadata video);
// The addresses of every download in the queue, interrupted ones included.
std::set<std::string> queued_download_urls(AppContext& context);

}  // namespace vidlark::commands

// A command's argument object as a page or vidlark-invoke sends it: parsed as vidlark-invoke
// parses it, then decoded key by key for every kind of argument the commands take.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/dispatcher.hpp"
#include "downloader/download_job.hpp"
#include "downloader/metadata.hpp"
#include "storage/records.hpp"

using namespace vidlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_json(text);
  if (!parsed) return 0;
  const commands::Args args("fuzz", std::move(*parsed));
  (void)args.string("url");
  (void)args.string("id");
  (void)args.boolean("parseMixPlaylist");
  (void)args.record("settings", storage::settings_schema());
  if (auto options = args.record("options", downloader::download_options_schema())) {
    (void)downloader::check_download_options(downloader::download_options_from_checked(*options));
  }
  if (auto metadata = args.record("metadata", downloader::video_metadata_schema())) {
    (void)downloader::video_metadata_from_checked(*metadata);
  }
  return 0;
}

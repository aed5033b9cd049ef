// yt-dlp's --dump-single-json answer, condensed into what fetch_metadata returns.

#include "downloader/metadata.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vidlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  if (auto result = downloader::parse_metadata_output(output)) {
    (void)write_compact_json(downloader::to_json(*result));
  }
  return 0;
}

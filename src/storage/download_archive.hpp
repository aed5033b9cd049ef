#pragma once

// Every video downloaded to its end, by extractor and id, in yt-dlp's own archive format
// ("youtube dQw4w9WgXcQ" a line), so the file can be handed to yt-dlp as it is. When each
// one was downloaded is kept beside it, since yt-dlp's lines have no room for it. Both files
// follow the data folder's rules (storage/store.hpp); History's deletions leave them alone.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/rfc3339.hpp"

namespace vidlark::storage {

inline constexpr const char* kArchiveFile = "download-archive.txt";
inline constexpr const char* kArchiveDatesFile = "download-archive-dates.txt";

// "youtube dQw4w9WgXcQ": the extractor in lower case, as yt-dlp writes it; "" when either
// part is missing, the extractor is no word of letters, digits and "_", or the id holds a
// line break.
std::string archive_key(std::string_view extractor, std::string_view id);

// The keys of an archive file's text, in their order; blank lines are skipped and Windows
// line ends accepted. Fails on a line that is no "<extractor> <id>".
Result<std::vector<std::string>> parse_archive(std::string_view text);

// What the archive says of one video: downloaded before or not, and when, if that is known
// (an imported line has no date).
struct ArchiveMark {
  bool downloaded = false;
  std::optional<Timestamp> when;
  bool operator==(const ArchiveMark&) const = default;
};

// Records a finished download; a key already there keeps its first date.
Status record_download(const std::string& key, const Timestamp& when);
// One mark per key asked, in the order asked.
Result<std::vector<ArchiveMark>> archive_marks(const std::vector<std::string>& keys);
// Every key of the archive.
Result<std::vector<std::string>> archive_keys();
// Forgets every download ("清除下载记录"), without reading what was there.
Status clear_archive();
// Adds the lines of an existing yt-dlp archive file that are not there yet; answers how many.
// A file that is no archive changes nothing.
Result<int> import_archive(const std::filesystem::path& file);

}  // namespace vidlark::storage

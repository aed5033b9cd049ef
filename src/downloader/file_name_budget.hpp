#pragma once

// Where yt-dlp writes a download: the folder joined with the file-name template, its name
// cut so that the file, and each unfinished file beside it, fits the system's limits.

#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.hpp"
#include "storage/ytdlp_settings.hpp"

namespace vidlark::downloader {

// What a file name needs beyond its own part: the extension, a format suffix (".f137")
// and the suffixes of yt-dlp's unfinished files (".part-Frag12345.part", ".ytdl", ".temp").
inline constexpr unsigned kFileNameSuffixRoom = 64;

// How many bytes the name's own part may take for a file in `folder`, within the system's
// limits on a file name and on a whole path (never less than a short name's worth: a
// folder too deep for that fails in yt-dlp with the system's own message).
unsigned file_name_budget(const platform::ToolProfile& system, std::string_view folder);

// A file-name template whose plain "%(field)s" parts are each cut to their share of the
// budget ("%(title)s" → "%(title).191B"). yt-dlp cuts before it makes a field safe for a
// file name, which can triple a byte ("/" becomes "⧸"), so `fields` names those it must make
// safe first. Other forms of a field are left as they are.
struct BoundedFileName {
  std::string name_template;
  std::vector<std::string> fields;
};
BoundedFileName bound_file_name(std::string_view name_template, unsigned budget);

// The folder joined with the file-name template (the settings'), its name bounded.
std::string output_template(std::string_view output_path,
                            std::string_view name_template = storage::kDefaultFilenameTemplate,
                            const platform::ToolProfile& system = platform::native_profile());
// "-o" and the output template, then what makes each bounded field safe before it is cut.
std::vector<std::string> file_name_arguments(
    std::string_view output_path,
    std::string_view name_template = storage::kDefaultFilenameTemplate,
    const platform::ToolProfile& system = platform::native_profile());

}  // namespace vidlark::downloader

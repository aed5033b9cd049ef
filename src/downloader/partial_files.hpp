#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::downloader {

// What yt-dlp said it writes during a job, as it printed the paths. A download to D leaves
// D.part, D.ytdl and D.part-Frag<n> until it completes; a merge into M writes M's
// ".temp" form first.
struct WrittenFiles {
  std::vector<std::string> downloads;
  std::vector<std::string> merges;
  bool operator==(const WrittenFiles&) const = default;
};

enum class WrittenKind { Download, Merge };
struct WrittenFile {
  WrittenKind kind;
  std::string path;
  bool operator==(const WrittenFile&) const = default;
};

// "[download] Destination: PATH" and "[Merger] Merging formats into "PATH"".
std::optional<WrittenFile> written_file_in(std::string_view line);

// Adds one file, once.
void remember(WrittenFiles& files, const WrittenFile& file);

// "a.mp4" → "a.temp.mp4", as yt-dlp names a merge in progress.
std::filesystem::path merge_temp_name(const std::filesystem::path& target);

// What goes of a job that did not finish: its unfinished pieces, or also the files it
// finished (a clip that failed is no part of the video anyone asked for).
enum class Leftovers { Pieces, PiecesAndFinished };

// Removes the unfinished pieces of `files` that exist, but only inside `folder` (the job's
// own output folder): the paths come from yt-dlp's output, and a title must never steer a
// removal elsewhere. Finished files stay unless asked for. Answers what was removed.
std::vector<std::filesystem::path> remove_partial_files(const WrittenFiles& files,
                                                        const std::filesystem::path& folder,
                                                        Leftovers which = Leftovers::Pieces);

}  // namespace vidlark::downloader

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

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

// Every line in which yt-dlp names a file it writes or takes as written: a download's
// destination, a merge, an extracted sound track, subtitles, thumbnails, a conversion, and
// a file it found "already downloaded". A merge is a Merge; the rest are Downloads.
std::optional<WrittenFile> written_file_in(std::string_view line);

// Adds one file, once.
void remember(WrittenFiles& files, const WrittenFile& file);

// "a.mp4" → "a.temp.mp4", as yt-dlp names a merge in progress.
std::filesystem::path merge_temp_name(const std::filesystem::path& target);

// The folder of one job's own files inside the folder the user chose: yt-dlp writes only
// there, so no two jobs ever meet on a name, and cleaning up a job never reaches a file
// that is not its own. The same for every run of the job, so a resumed run finds its
// partial files.
std::filesystem::path job_work_folder(const std::filesystem::path& chosen, std::string_view id);
// Inside the work folder: held by every process of a run while any of them lives.
std::filesystem::path job_lock_file(const std::filesystem::path& work);

// Whether `path`, resolved (also through links and parts that do not exist yet), lies
// inside `folder`.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// Removes a job's work folder with everything in it (links are removed, never followed).
// Answers the files removed, the lock file left out.
std::vector<std::filesystem::path> remove_work_folder(const std::filesystem::path& work);

// Removes the file yt-dlp named outside the folder, and its pieces (".part", ".ytdl", the
// merge's ".temp" form), each only when it is a file that changed at or after `since`: one
// that was there before the run is not the run's. Answers what was removed.
std::vector<std::filesystem::path> remove_stray_file(const std::filesystem::path& file,
                                                     std::filesystem::file_time_type since);

// " (2)" before the extension part: "a.mp4" → "a (2).mp4", "a.en.srt" with the stem "a" →
// "a (2).en.srt". `stem` is the main file's name without its extension; a name that does
// not start with it takes its own.
std::string numbered_name(std::string_view name, std::string_view stem, unsigned number);

// Moves a finished job's files from its work folder into `chosen`, keeping their folders
// below it. Each keeps its name unless that is taken, by an existing file or by a file
// another job moved there first: then all of them take the first free number, " (2)" on.
// Nothing is ever replaced. Answers where the files went, the largest (the video) first.
Result<std::vector<std::filesystem::path>> move_finished_files(const std::filesystem::path& work,
                                                               const std::filesystem::path& chosen);

}  // namespace vidlark::downloader

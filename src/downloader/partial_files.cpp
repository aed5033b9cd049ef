#include "downloader/partial_files.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "downloader/codes.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace vidlark::downloader {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMerging = "[Merger] Merging formats into \"";
constexpr std::string_view kDestination = "Destination: ";
constexpr std::string_view kAlreadyDownloaded = " has already been downloaded";
constexpr std::string_view kNotConverting = "] Not converting audio ";
constexpr std::string_view kWriting = "[info] Writing ";
constexpr std::string_view kWritingTo = " to: ";
constexpr std::string_view kLockFileName = ".lock";

// The folder a path would resolve to, also when parts of it do not exist (yet).
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  auto full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::path() : full;
}

bool inside_resolved(const fs::path& file, const fs::path& folder) {
  if (file.empty() || folder.empty()) return false;
  const auto relative = file.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Only files (or links) are removed: a folder of the same name is not a piece of a download.
bool remove_file(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::symlink_status(file, ec);
  if (ec || fs::is_directory(status) || !fs::exists(status)) return false;
  return fs::remove(file, ec) && !ec;
}

// What follows a tag's "Destination: " ("[download] Destination: P", "[ExtractAudio]
// Destination: P", "[VideoConvertor] Converting …; Destination: P").
std::optional<std::string_view> destination_in(std::string_view line) {
  const size_t at = line.find(kDestination);
  if (at == std::string_view::npos || at < 2) return std::nullopt;
  const std::string_view before = line.substr(at - 2, 2);
  if (before != "] " && before != "; ") return std::nullopt;
  return line.substr(at + kDestination.size());
}

std::optional<std::string_view> path_in(std::string_view line, WrittenKind& kind) {
  kind = WrittenKind::Download;
  if (!line.starts_with('[')) return std::nullopt;
  if (line.size() > kMerging.size() && line.starts_with(kMerging) && line.ends_with('"')) {
    // The closing quote must be one of its own, not the opening one.
    kind = WrittenKind::Merge;
    return line.substr(kMerging.size(), line.size() - kMerging.size() - 1);
  }
  if (auto destination = destination_in(line)) return destination;
  if (line.starts_with("[download] ")) {
    // "The file has already been downloaded" names none: yt-dlp could not tell its name.
    const size_t at = line.rfind(kAlreadyDownloaded);
    if (at != std::string_view::npos && line != "[download] The file has already been downloaded")
      return line.substr(11, at - 11);
  }
  if (line.starts_with(kWriting)) {
    if (const size_t at = line.find(kWritingTo); at != std::string_view::npos)
      return line.substr(at + kWritingTo.size());
  }
  if (const size_t at = line.find(kNotConverting); at != std::string_view::npos) {
    const std::string_view rest = line.substr(at + kNotConverting.size());
    if (const size_t end = rest.rfind("; "); end != std::string_view::npos)
      return rest.substr(0, end);
  }
  return std::nullopt;
}

// The stem the job's files share: the largest file's name without its extension.
std::string main_stem(const std::vector<fs::path>& files) {
  if (files.empty()) return "";
  return path_to_utf8(files.front().stem());
}

bool exists_at_all(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Moves without ever replacing: a hard link fails on a name that exists. A file system
// without hard links gets a look first, which is enough while moves happen one at a time.
std::error_code move_without_replacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (!ec) {
    fs::remove(from, ec);
    return ec;
  }
  if (ec == std::errc::file_exists) return ec;
  if (exists_at_all(to)) return std::make_error_code(std::errc::file_exists);
  ec.clear();
  fs::rename(from, to, ec);
  return ec;
}

// What a finished run leaves behind only by mistake; it goes with the work folder.
bool is_unfinished_piece(const fs::path& name) {
  const std::string text = path_to_utf8(name);
  return name == kLockFileName || text.ends_with(".part") || text.ends_with(".ytdl") ||
         text.find(".part-Frag") != std::string::npos;
}

// Moves of every job go one at a time, so a name one job has just taken is seen by the next.
std::mutex& moves() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<WrittenFile> written_file_in(std::string_view line) {
  line = trim_unicode_whitespace(line);
  WrittenKind kind;
  auto path = path_in(line, kind);
  if (!path || path->empty()) return std::nullopt;
  return WrittenFile{kind, std::string(*path)};
}

void remember(WrittenFiles& files, const WrittenFile& file) {
  auto& list = file.kind == WrittenKind::Download ? files.downloads : files.merges;
  if (std::find(list.begin(), list.end(), file.path) == list.end()) list.push_back(file.path);
}

fs::path merge_temp_name(const fs::path& target) {
  fs::path temp = target.parent_path() / target.stem();
  temp += ".temp";
  temp += target.extension();
  return temp;
}

fs::path job_work_folder(const fs::path& chosen, std::string_view id) {
  return chosen / path_from_utf8(".vidlark-" + std::string(id));
}

fs::path job_lock_file(const fs::path& work) {
  return work / kLockFileName;
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
  return inside_resolved(resolved(path), resolved(folder));
}

std::vector<fs::path> remove_work_folder(const fs::path& work) {
  std::vector<fs::path> removed;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(work, ec))) return removed;
  std::vector<fs::path> folders;
  for (fs::recursive_directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      folders.push_back(it->path());
    } else if (remove_file(it->path()) && it->path().filename() != kLockFileName) {
      removed.push_back(it->path());
    }
  }
  // The deepest first, so each is empty when its turn comes.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) fs::remove(*folder, ec);
  fs::remove(work, ec);
  return removed;
}

std::vector<fs::path> remove_stray_file(const fs::path& file, fs::file_time_type since) {
  fs::path part = file, ytdl = file;
  part += ".part";
  ytdl += ".ytdl";
  std::vector<fs::path> removed;
  for (const auto& piece : {file, part, ytdl, merge_temp_name(file)}) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(piece, ec))) continue;
    const auto changed = fs::last_write_time(piece, ec);
    if (!ec && changed >= since && remove_file(piece)) removed.push_back(piece);
  }
  return removed;
}

std::string numbered_name(std::string_view name, std::string_view stem, unsigned number) {
  if (number <= 1) return std::string(name);
  const std::string mark = " (" + std::to_string(number) + ")";
  if (!stem.empty() && name.starts_with(stem)) {
    const std::string_view rest = name.substr(stem.size());
    if (rest.empty() || rest.front() == '.') return std::string(stem) + mark + std::string(rest);
  }
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + mark;
  return std::string(name.substr(0, dot)) + mark + std::string(name.substr(dot));
}

Result<std::vector<fs::path>> move_finished_files(const fs::path& work, const fs::path& chosen) {
  std::error_code ec;
  std::vector<std::pair<std::uintmax_t, fs::path>> found;
  for (fs::recursive_directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || is_unfinished_piece(it->path().filename())) continue;
    found.emplace_back(it->file_size(ec), it->path().lexically_relative(work));
  }
  if (ec)
    return fail("无法读取下载的临时文件夹 " + path_to_utf8(work) + "：" + os_error_message(ec),
                codes::kWorkFolderUnreadable,
                {{"folder", path_to_utf8(work)}, {"reason", os_error_message(ec)}});
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<fs::path> files;
  for (auto& [size, file] : found) files.push_back(std::move(file));
  const std::string stem = main_stem(files);

  std::lock_guard lock(moves());
  const auto target = [&](const fs::path& file, unsigned number) {
    return chosen / file.parent_path() /
           path_from_utf8(numbered_name(path_to_utf8(file.filename()), stem, number));
  };
  const auto all_free = [&](unsigned number) {
    return std::none_of(files.begin(), files.end(),
                        [&](const fs::path& file) { return exists_at_all(target(file, number)); });
  };
  unsigned number = 1;
  while (!all_free(number)) ++number;
  std::vector<fs::path> moved;
  for (const auto& file : files) {
    fs::create_directories(target(file, 1).parent_path(), ec);
    // Someone else took the name meanwhile: this one moves on to the next free number.
    unsigned own = number;
    while ((ec = move_without_replacing(work / file, target(file, own))) == std::errc::file_exists)
      ++own;
    if (ec)
      return fail("无法将下载的文件移入 " + path_to_utf8(chosen) + "：" + os_error_message(ec),
                  codes::kMoveFailed,
                  {{"folder", path_to_utf8(chosen)}, {"reason", os_error_message(ec)}});
    moved.push_back(target(file, own));
  }
  return moved;
}

}  // namespace vidlark::downloader

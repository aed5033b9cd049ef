#include "downloader/partial_files.hpp"

#include <algorithm>
#include <system_error>

#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace vidlark::downloader {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDestination = "[download] Destination: ";
constexpr std::string_view kMerging = "[Merger] Merging formats into \"";

// The folder a path would resolve to, also when parts of it do not exist (yet).
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  auto full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::path() : full;
}

bool lies_inside(const fs::path& file, const fs::path& folder) {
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

std::vector<fs::path> pieces_of_download(const fs::path& destination) {
  fs::path part = destination;
  part += ".part";
  fs::path ytdl = destination;
  ytdl += ".ytdl";
  std::vector<fs::path> pieces = {part, ytdl};
  const std::string fragment_prefix = path_to_utf8(part.filename()) + "-Frag";
  std::error_code ec;
  for (fs::directory_iterator it(destination.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (path_to_utf8(it->path().filename()).starts_with(fragment_prefix))
      pieces.push_back(it->path());
  }
  return pieces;
}

}  // namespace

std::optional<WrittenFile> written_file_in(std::string_view line) {
  line = trim_unicode_whitespace(line);
  if (line.starts_with(kDestination)) {
    line.remove_prefix(kDestination.size());
    if (!line.empty()) return WrittenFile{WrittenKind::Download, std::string(line)};
  } else if (line.size() > kMerging.size() && line.starts_with(kMerging) && line.ends_with('"')) {
    // The closing quote must be one of its own, not the opening one.
    line.remove_prefix(kMerging.size());
    line.remove_suffix(1);
    if (!line.empty()) return WrittenFile{WrittenKind::Merge, std::string(line)};
  }
  return std::nullopt;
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

std::vector<fs::path> remove_partial_files(const WrittenFiles& files, const fs::path& folder,
                                           Leftovers which) {
  const fs::path inside = resolved(folder);
  const bool finished_too = which == Leftovers::PiecesAndFinished;
  std::vector<fs::path> candidates;
  for (const auto& download : files.downloads) {
    const auto destination = resolved(path_from_utf8(download));
    const auto pieces = pieces_of_download(destination);
    candidates.insert(candidates.end(), pieces.begin(), pieces.end());
    if (finished_too) candidates.push_back(destination);
  }
  for (const auto& merge : files.merges) {
    const auto target = resolved(path_from_utf8(merge));
    candidates.push_back(merge_temp_name(target));
    if (finished_too) candidates.push_back(target);
  }

  std::vector<fs::path> removed;
  for (const auto& candidate : candidates) {
    if (lies_inside(resolved(candidate), inside) && remove_file(candidate))
      removed.push_back(candidate);
  }
  return removed;
}

}  // namespace vidlark::downloader

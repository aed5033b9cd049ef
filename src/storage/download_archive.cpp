#include "storage/download_archive.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/atomic_file.hpp"
#include "storage/codes.hpp"
#include "storage/store.hpp"
#include "util/ascii.hpp"
#include "util/utf8.hpp"

namespace vidlark::storage {
namespace {

bool holds_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Each line without its line end, blank ones left out.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// yt-dlp compares each line without its surrounding spaces, and as it was written (an
// extractor in upper case stays so).
std::optional<std::string> key_of_line(std::string_view line) {
  line.remove_prefix(line.find_first_not_of(" \t"));
  line.remove_suffix(line.size() - 1 - line.find_last_not_of(" \t"));
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  if (archive_key(line.substr(0, space), line.substr(space + 1)).empty()) return std::nullopt;
  return std::string(line);
}

std::string archive_text(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys) text += key + "\n";
  return text;
}

// The dates file: "<RFC 3339 time> <key>" a line.
Result<std::unordered_map<std::string, Timestamp>> parse_dates(std::string_view text) {
  std::unordered_map<std::string, Timestamp> dates;
  for (const auto line : lines_of(text)) {
    const auto space = line.find(' ');
    const auto when = parse_rfc3339(line.substr(0, space));
    if (space == std::string_view::npos || !when)
      return fail("not a line of dates: " + std::string(line));
    dates.emplace(std::string(line.substr(space + 1)), *when);
  }
  return dates;
}

struct Archive {
  std::vector<std::string> keys;
  std::unordered_set<std::string> known;
};

detail::ReadText read_archive(Archive& archive) {
  return [&archive](const std::optional<std::string>& text) -> Status {
    archive = {};
    if (!text) return {};
    auto keys = parse_archive(*text);
    if (!keys) return std::unexpected(keys.error());
    for (auto& key : *keys) {
      if (archive.known.insert(key).second) archive.keys.push_back(std::move(key));
    }
    return {};
  };
}

detail::ReadText read_dates(std::unordered_map<std::string, Timestamp>& dates) {
  return [&dates](const std::optional<std::string>& text) -> Status {
    dates.clear();
    if (!text) return {};
    auto parsed = parse_dates(*text);
    if (!parsed) return std::unexpected(parsed.error());
    dates = std::move(*parsed);
    return {};
  };
}

// Adds the keys the archive lacks; answers how many were new.
Result<int> add_keys(const std::vector<std::string>& keys) {
  Archive archive;
  int added = 0;
  auto stored = detail::update_file(kArchiveFile, read_archive(archive), [&] {
    for (const auto& key : keys) {
      if (archive.known.insert(key).second) {
        archive.keys.push_back(key);
        ++added;
      }
    }
    return archive_text(archive.keys);
  });
  if (!stored) return std::unexpected(stored.error());
  return added;
}

}  // namespace

std::string archive_key(std::string_view extractor, std::string_view id) {
  if (extractor.empty() || id.empty()) return {};
  // yt-dlp's extractor keys are the names of its extractor classes.
  const auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  if (!std::ranges::all_of(extractor, is_word) || holds_line_break(id)) return {};
  return ascii_lower(extractor) + " " + std::string(id);
}

Result<std::vector<std::string>> parse_archive(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("not UTF-8");
  std::vector<std::string> keys;
  for (const auto line : lines_of(text)) {
    auto key = key_of_line(line);
    if (!key) return fail("not a line of a download archive: " + std::string(line));
    keys.push_back(std::move(*key));
  }
  return keys;
}

Status record_download(const std::string& key, const Timestamp& when) {
  if (key.empty()) return {};
  auto added = add_keys({key});
  if (!added) return std::unexpected(added.error());
  // The archive line is what keeps a video from being downloaded again, so it is written
  // first; a date lost to a crash in between only leaves the date unknown.
  std::unordered_map<std::string, Timestamp> dates;
  return detail::update_file(kArchiveDatesFile, read_dates(dates), [&] {
    dates.emplace(key, when);
    std::string out;
    for (const auto& [dated, at] : dates) out += format_rfc3339(at) + " " + dated + "\n";
    return out;
  });
}

Result<std::vector<ArchiveMark>> archive_marks(const std::vector<std::string>& keys) {
  Archive archive;
  if (auto loaded = detail::load_file(kArchiveFile, read_archive(archive)); !loaded)
    return std::unexpected(loaded.error());
  std::unordered_map<std::string, Timestamp> dates;
  if (auto loaded = detail::load_file(kArchiveDatesFile, read_dates(dates)); !loaded)
    return std::unexpected(loaded.error());
  std::vector<ArchiveMark> marks;
  marks.reserve(keys.size());
  for (const auto& key : keys) {
    ArchiveMark mark{archive.known.contains(key), std::nullopt};
    if (const auto dated = dates.find(key); mark.downloaded && dated != dates.end())
      mark.when = dated->second;
    marks.push_back(mark);
  }
  return marks;
}

Result<std::vector<std::string>> archive_keys() {
  Archive archive;
  if (auto loaded = detail::load_file(kArchiveFile, read_archive(archive)); !loaded)
    return std::unexpected(loaded.error());
  return std::move(archive.keys);
}

Status clear_archive() {
  if (auto cleared = detail::store_file(kArchiveFile, [] { return std::string(); }); !cleared)
    return cleared;
  return detail::store_file(kArchiveDatesFile, [] { return std::string(); });
}

Result<int> import_archive(const std::filesystem::path& file) {
  auto text = platform::read_file(file);
  if (!text) return std::unexpected(text.error());
  auto keys = parse_archive(*text);
  if (!keys) {
    const std::string& reason = keys.error().message();
    return fail("所选文件不是 yt-dlp 下载记录文件（" + reason + "）", codes::kArchiveNotArchive,
                {{"reason", reason}});
  }
  return add_keys(*keys);
}

}  // namespace vidlark::storage

#pragma once

// Which entries of a followed channel or playlist are wanted, as yt-dlp arguments. The
// values are the user's words, never yt-dlp syntax: a title filter is a plain substring.

#include <optional>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace vidlark::downloader {

struct EntryFilters {
  std::string title_contains;      // "" for no condition
  std::string title_excludes;      // ""
  std::optional<int> min_seconds;  // shortest duration
  std::optional<int> max_seconds;  // longest duration
  std::string published_after;     // "2026-12-01" (that day included), "" for none
  bool skip_live = false;
  bool operator==(const EntryFilters&) const = default;
};

// Refuses what no argument can carry faithfully, in the user's words.
Status check_entry_filters(const EntryFilters& filters);

// "--match-filters" with every condition joined in one expression (yt-dlp ORs several of
// them), and "--dateafter". Entries whose duration is not known pass the duration bounds,
// since a flat listing often lacks it. Nothing for no conditions. The filters must have
// passed `check_entry_filters`.
std::vector<std::string> entry_filter_arguments(const EntryFilters& filters);

}  // namespace vidlark::downloader

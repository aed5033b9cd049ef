#pragma once

// Pulling tool executables out of release archives into the tool folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.hpp"
#include "util/error.hpp"

namespace vidlark::helper_tools {

// Which entries of an archive an install keeps. Entries are matched by base name, the
// text after the last "/" of the stored name ("\" is no separator there).
struct ExtractRule {
  std::string_view wanted;  // base name of the entry that must be found
  bool wanted_ignores_ascii_case = false;
  std::string_view wanted_saved_as;  // "" keeps the base name as spelled in the archive
  std::string_view side_suffix;      // other base names ending so are saved too ("" for none)
  std::string_view companion;        // one more base name saved as spelled, matched like `wanted`
  bool backslash_separates_paths = false;  // of the system the files are written on
};

ExtractRule quickjs_rule(const platform::ToolProfile& profile);
ExtractRule ffmpeg_rule(const platform::ToolProfile& profile);

struct EntryDecision {
  std::string save_as;
  bool wanted = false;
};

// What to do with one entry, by its stored name: nothing for folder entries, entries the
// rule does not name, and names that would not be a plain file inside the tool folder.
std::optional<EntryDecision> decide_entry(const ExtractRule& rule, std::string_view stored_name);

std::string_view base_name(std::string_view stored_name);

// Members larger than this are refused: a few megabytes of archive can unpack to gigabytes.
inline constexpr uint64_t kMaxMemberBytes = uint64_t{512} << 20;

// Reads the archive from memory and writes every entry the rule keeps into the folder
// that `folder` answers (asked once the archive has opened), each through a temporary
// file renamed over the old one (with `mode`). Answers whether the wanted entry was among
// them; damaged archives fail with the reader's message, write failures with the system's,
// and a kept member that unpacks to more than `max_member_bytes` fails with nothing of it
// left behind.
Result<bool> extract_from_archive(std::string_view bytes, platform::ArchiveFormat format,
                                  const std::function<Result<std::filesystem::path>()>& folder,
                                  const ExtractRule& rule, unsigned mode,
                                  uint64_t max_member_bytes = kMaxMemberBytes);

// The entry names of a ZIP's central directory, in its order, as stored; empty when the
// directory cannot be walked.
std::vector<std::string> stored_zip_names(std::string_view bytes);

}  // namespace vidlark::helper_tools

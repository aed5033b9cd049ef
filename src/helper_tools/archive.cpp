#include "helper_tools/archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/atomic_file.hpp"
#include "util/ascii.hpp"

namespace vidlark::helper_tools {
namespace {

using platform::ArchiveFormat;

constexpr size_t kCopyBufferBytes = 64 * 1024;

// A name from an archive must not reach outside the tool folder or name a device.
bool is_plain_file_name(std::string_view name, bool backslash_separates_paths) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('\0') != std::string_view::npos || name.find('/') != std::string_view::npos)
    return false;
  if (backslash_separates_paths) {
    for (const char c : name) {
      if (static_cast<unsigned char>(c) < 0x20 ||
          std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos) {
        return false;
      }
    }
  }
  return true;
}

uint64_t read_le(std::string_view bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// Offsets come from the archive itself: a zip64 record can name any 64-bit offset, so
// `at + length` is not formed before `at` is known to lie inside.
bool has_signature(std::string_view bytes, uint64_t at, uint32_t signature, size_t length) {
  return at <= bytes.size() && length <= bytes.size() - at &&
         read_le(bytes, static_cast<size_t>(at), 4) == signature;
}

struct CentralDirectory {
  uint64_t offset = 0;
  uint64_t entries = 0;
};

std::optional<CentralDirectory> find_central_directory(std::string_view bytes) {
  constexpr uint32_t kEnd = 0x06054b50, kLocator64 = 0x07064b50, kEnd64 = 0x06064b50;
  constexpr size_t kEndLength = 22;
  if (bytes.size() < kEndLength) return std::nullopt;
  const size_t lowest = bytes.size() > kEndLength + 0xFFFF ? bytes.size() - kEndLength - 0xFFFF : 0;
  for (size_t at = bytes.size() - kEndLength + 1; at-- > lowest;) {
    if (!has_signature(bytes, at, kEnd, kEndLength)) continue;
    CentralDirectory found{read_le(bytes, at + 16, 4), read_le(bytes, at + 10, 2)};
    if (found.entries == 0xFFFF || found.offset == 0xFFFFFFFF) {
      if (at < 20 || !has_signature(bytes, at - 20, kLocator64, 20)) return std::nullopt;
      const uint64_t end64 = read_le(bytes, at - 20 + 8, 8);
      if (!has_signature(bytes, end64, kEnd64, 56)) return std::nullopt;
      found = {read_le(bytes, static_cast<size_t>(end64) + 48, 8),
               read_le(bytes, static_cast<size_t>(end64) + 32, 8)};
    }
    return found;
  }
  return std::nullopt;
}

}  // namespace

// libarchive turns "\" into "/" in the names it reports, while a backslash is no
// separator here; when the directory cannot be walked the reader's names are used.
std::vector<std::string> stored_zip_names(std::string_view bytes) {
  constexpr uint32_t kRecord = 0x02014b50;
  constexpr size_t kRecordLength = 46;
  const auto directory = find_central_directory(bytes);
  if (!directory) return {};
  std::vector<std::string> names;
  uint64_t at = directory->offset;
  for (uint64_t i = 0; i < directory->entries; ++i) {
    if (!has_signature(bytes, at, kRecord, kRecordLength)) return {};
    const size_t base = static_cast<size_t>(at);
    const uint64_t name_length = read_le(bytes, base + 28, 2);
    const uint64_t extra_length = read_le(bytes, base + 30, 2);
    const uint64_t comment_length = read_le(bytes, base + 32, 2);
    if (at + kRecordLength + name_length > bytes.size()) return {};
    names.emplace_back(bytes.substr(base + kRecordLength, static_cast<size_t>(name_length)));
    at += kRecordLength + name_length + extra_length + comment_length;
  }
  return names;
}

namespace {

// libarchive reports ZIP names with every "\\" turned into "/", while a backslash is no
// separator for the extraction rules; this gives each reported name its stored spelling.
class StoredNames {
 public:
  explicit StoredNames(std::string_view zip_bytes) {
    for (auto& name : stored_zip_names(zip_bytes)) {
      if (name.find('\\') == std::string::npos) continue;
      std::string reported = name;
      std::replace(reported.begin(), reported.end(), '\\', '/');
      by_reported_[reported].push_back(std::move(name));
    }
  }

  std::string stored(std::string reported) {
    auto found = by_reported_.find(reported);
    if (found == by_reported_.end() || found->second.empty()) return reported;
    std::string name = std::move(found->second.front());
    found->second.pop_front();
    return name;
  }

 private:
  std::map<std::string, std::deque<std::string>> by_reported_;
};

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveDeleter>;

std::string reader_message(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "the archive could not be read";
}

Result<Reader> open_reader(std::string_view bytes, ArchiveFormat format) {
  Reader reader(archive_read_new());
  if (!reader) return fail("the archive reader could not be created");
  if (format == ArchiveFormat::Zip) {
    archive_read_support_format_zip(reader.get());
  } else {
    archive_read_support_filter_xz(reader.get());
    archive_read_support_format_tar(reader.get());
  }
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return fail(reader_message(reader.get()));
  }
  return reader;
}

std::unexpected<Error> member_too_large(std::string_view name, uint64_t max_bytes) {
  return fail("archive member " + std::string(name) + " is larger than " +
              std::to_string(max_bytes >> 20) + " MiB");
}

// The member's size in its header is only a claim; the bytes are counted as they come.
Status copy_entry(archive* a, archive_entry* entry, std::string_view name,
                  const std::filesystem::path& target, unsigned mode, uint64_t max_bytes) {
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0 &&
      static_cast<uint64_t>(archive_entry_size(entry)) > max_bytes) {
    return member_too_large(name, max_bytes);
  }
  auto file = platform::AtomicFile::create(target, mode);
  if (!file) return std::unexpected(file.error());
  std::array<char, kCopyBufferBytes> buffer;
  uint64_t copied = 0;
  while (true) {
    const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n < 0) return fail(reader_message(a));
    if (n == 0) break;
    copied += static_cast<uint64_t>(n);
    if (copied > max_bytes) return member_too_large(name, max_bytes);
    if (auto written = file->write(std::string_view(buffer.data(), static_cast<size_t>(n)));
        !written) {
      return written;
    }
  }
  return file->commit();
}

}  // namespace

ExtractRule quickjs_rule(const platform::ToolProfile& profile) {
  return {.wanted = profile.quickjs_member,
          .wanted_ignores_ascii_case = false,
          .wanted_saved_as = profile.quickjs_file,
          .side_suffix = profile.quickjs_library_suffix,
          .companion = "",
          .backslash_separates_paths = profile.backslash_separates_paths};
}

ExtractRule ffmpeg_rule(const platform::ToolProfile& profile) {
  return {.wanted = profile.ffmpeg_member,
          .wanted_ignores_ascii_case = profile.ffmpeg_member_ignores_ascii_case,
          .wanted_saved_as = "",
          .side_suffix = "",
          .companion = profile.ffprobe_member,
          .backslash_separates_paths = profile.backslash_separates_paths};
}

std::string_view base_name(std::string_view stored_name) {
  const auto slash = stored_name.rfind('/');
  return slash == std::string_view::npos ? stored_name : stored_name.substr(slash + 1);
}

std::optional<EntryDecision> decide_entry(const ExtractRule& rule, std::string_view stored_name) {
  if (stored_name.ends_with('/') || stored_name.ends_with('\\')) return std::nullopt;
  const std::string_view base = base_name(stored_name);
  const auto names = [&](std::string_view name) {
    return rule.wanted_ignores_ascii_case ? equals_ignoring_ascii_case(base, name) : base == name;
  };
  std::optional<EntryDecision> decision;
  if (names(rule.wanted)) {
    decision = EntryDecision{
        std::string(rule.wanted_saved_as.empty() ? base : rule.wanted_saved_as), true};
  } else if (!rule.companion.empty() && names(rule.companion)) {
    decision = EntryDecision{std::string(base), false};
  } else if (!rule.side_suffix.empty() && base.ends_with(rule.side_suffix)) {
    decision = EntryDecision{std::string(base), false};
  }
  if (decision && !is_plain_file_name(decision->save_as, rule.backslash_separates_paths))
    return std::nullopt;
  return decision;
}

Result<bool> extract_from_archive(std::string_view bytes, ArchiveFormat format,
                                  const std::function<Result<std::filesystem::path>()>& folder,
                                  const ExtractRule& rule, unsigned mode,
                                  uint64_t max_member_bytes) {
  auto reader = open_reader(bytes, format);
  if (!reader) return std::unexpected(reader.error());
  auto target_folder = folder();
  if (!target_folder) return std::unexpected(target_folder.error());
  StoredNames stored_names(format == ArchiveFormat::Zip ? bytes : std::string_view{});
  bool found = false;
  while (true) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader->get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next < ARCHIVE_WARN) return fail(reader_message(reader->get()));
    // Links and devices carry no program; only regular files are written.
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* reported = archive_entry_pathname(entry);
    if (!reported) continue;
    const std::string name = stored_names.stored(reported);
    const auto decision = decide_entry(rule, name);
    if (!decision) continue;
    if (auto copied = copy_entry(reader->get(), entry, name, *target_folder / decision->save_as,
                                 mode, max_member_bytes);
        !copied) {
      return std::unexpected(copied.error());
    }
    found = found || decision->wanted;
  }
  return found;
}

}  // namespace vidlark::helper_tools

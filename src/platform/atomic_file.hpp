#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace vidlark::platform {

// Writes a new version of a file beside the old one and renames it into place on commit,
// so readers see the old file or the complete new one, never a partial write. A file
// that is never committed is removed.
class AtomicFile {
 public:
  // `mode` is the Linux file mode; Windows files have none.
  static Result<AtomicFile> create(const std::filesystem::path& target, unsigned mode = 0644);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  ~AtomicFile();

  Status write(std::string_view data);
  Status commit();  // flushes to disk, then renames over the target
  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  // The open temporary file: a descriptor on Linux, a HANDLE on Windows.
  static constexpr intptr_t kNoFile = -1;
  AtomicFile(std::filesystem::path target, std::filesystem::path temp, intptr_t file)
      : target_(std::move(target)), temp_(std::move(temp)), file_(file) {}
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  intptr_t file_;
};

Status write_file_atomically(const std::filesystem::path& target, std::string_view content,
                             unsigned mode = 0644);

// Renames `from` to `to` in one step unless `to` exists: answers false then, and nothing
// moves. Other failures carry the system's message.
Result<bool> move_without_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

// Reads a whole file; failures carry the system's message.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace vidlark::platform

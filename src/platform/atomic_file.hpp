#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace vidlark::platform {

// Writes a new version of a file beside the old one and renames it into place on commit,
// so readers see the old file or the complete new one, never a partial write. A file
// that is never committed is removed.
class AtomicFile {
 public:
  static Result<AtomicFile> create(const std::filesystem::path& target, unsigned mode = 0644);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  ~AtomicFile();

  Status write(std::string_view data);
  Status commit();  // flushes to disk, then renames over the target
  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  AtomicFile(std::filesystem::path target, std::filesystem::path temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_;
};

Status write_file_atomically(const std::filesystem::path& target, std::string_view content,
                             unsigned mode = 0644);

// Reads a whole file; failures carry the system's message.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace vidlark::platform

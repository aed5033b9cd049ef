#pragma once

#include <cstdint>
#include <filesystem>

#include "util/error.hpp"

namespace vidlark::platform {

// An exclusive lock on a lock file, shared by every process that locks the same file, and
// released when the holder is destroyed or its process ends (also when it is killed). The
// lock file is created when missing and stays behind; its content is never used.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Waits until no other holder has the lock; called at most once.
  Status acquire(const std::filesystem::path& lock_file);

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t native_ = kNone;  // a descriptor on Linux, a HANDLE on Windows
};

}  // namespace vidlark::platform

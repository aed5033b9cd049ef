#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.hpp"

namespace vidlark::platform {
namespace {

int as_fd(intptr_t file) {
  return static_cast<int>(file);
}

}  // namespace

Result<AtomicFile> AtomicFile::create(const std::filesystem::path& target, unsigned mode) {
  // A random suffix keeps concurrent writers of the same target apart.
  auto temp = target;
  temp += "." + random_uuid_v4().substr(0, 8) + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail_os(errno);
  // The umask must not narrow an executable's mode.
  if (::fchmod(fd, mode) != 0) {
    const int code = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail_os(code);
  }
  return AtomicFile(target, std::move(temp), fd);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), file_(other.file_) {
  other.file_ = kNoFile;
  other.temp_.clear();
}

AtomicFile::~AtomicFile() {
  discard();
}

void AtomicFile::discard() {
  if (file_ != kNoFile) ::close(as_fd(file_));
  file_ = kNoFile;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Status AtomicFile::write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(as_fd(file_), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_os(errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status AtomicFile::commit() {
  if (::fsync(as_fd(file_)) != 0) return fail_os(errno);
  const int closed = ::close(as_fd(file_));
  file_ = kNoFile;
  if (closed != 0) return fail_os(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail_os(errno);
  temp_.clear();
  return {};
}

Result<bool> move_without_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return fail_os(errno);
  // A file system without RENAME_NOREPLACE: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return fail_os(errno);
  }
  if (::unlink(from.c_str()) != 0) return fail_os(errno);
  return true;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail_os(errno);
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return fail_os(code);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace vidlark::platform

#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vidlark::platform {

Status FileLock::acquire(const std::filesystem::path& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail_os(errno);
  // The user's alone like the file it guards, and not narrowed by the umask so far that
  // the next open for writing is refused.
  (void)::fchmod(fd, 0600);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int code = errno;
    ::close(fd);
    return fail_os(code);
  }
  native_ = fd;
  return {};
}

FileLock::~FileLock() {
  // Closing the descriptor releases the lock.
  if (native_ != kNone) ::close(static_cast<int>(native_));
}

}  // namespace vidlark::platform

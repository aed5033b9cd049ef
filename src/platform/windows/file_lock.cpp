#include "platform/file_lock.hpp"

#include <windows.h>

namespace vidlark::platform {

Status FileLock::acquire(const std::filesystem::path& lock_file) {
  // Sharing read and write lets every process open the file; the byte-range lock is
  // what excludes them.
  HANDLE file = ::CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail_os(static_cast<int>(::GetLastError()));
  OVERLAPPED whole_file{};
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole_file)) {
    const DWORD code = ::GetLastError();
    ::CloseHandle(file);
    return fail_os(static_cast<int>(code));
  }
  native_ = reinterpret_cast<std::intptr_t>(file);
  return {};
}

FileLock::~FileLock() {
  if (native_ == kNone) return;
  HANDLE file = reinterpret_cast<HANDLE>(native_);
  OVERLAPPED whole_file{};
  ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole_file);
  ::CloseHandle(file);
}

}  // namespace vidlark::platform

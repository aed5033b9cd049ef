#include "platform/atomic_file.hpp"

#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/wide.hpp"

namespace vidlark::platform {
namespace {

std::unexpected<Error> last_error() {
  return fail_os(static_cast<int>(GetLastError()));
}

HANDLE as_handle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

// How long a replace is tried again while another program holds one of the two files.
constexpr DWORD kHeldFor = 3000;
constexpr DWORD kHeldPause = 50;

// A virus scanner or the search indexer opens a file that was just written, or the one it
// replaces, for a moment without letting it be renamed or deleted: the rename then fails
// with a sharing violation, or with "access denied" for the replaced file.
bool held_by_another_program(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_ACCESS_DENIED;
}

// MoveFileEx replaces the target in one step, as rename does on Linux; write-through
// returns only once the new name is on disk.
Status move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  const ULONGLONG give_up = GetTickCount64() + kHeldFor;
  while (
      !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    if (!held_by_another_program(code) || GetTickCount64() >= give_up)
      return fail_os(static_cast<int>(code));
    Sleep(kHeldPause);
  }
  return {};
}

}  // namespace

// Windows has no file modes: `mode` only matters on Linux.
Result<AtomicFile> AtomicFile::create(const std::filesystem::path& target, unsigned) {
  auto temp = target;
  temp += "." + random_uuid_v4().substr(0, 8) + ".tmp";
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  return AtomicFile(target, std::move(temp), reinterpret_cast<intptr_t>(file));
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
  if (file_ != kNoFile) CloseHandle(as_handle(file_));
  file_ = kNoFile;
  if (!temp_.empty()) DeleteFileW(temp_.c_str());
  temp_.clear();
}

Status AtomicFile::write(std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 30));
    DWORD written = 0;
    if (!WriteFile(as_handle(file_), data.data(), chunk, &written, nullptr)) return last_error();
    data.remove_prefix(written);
  }
  return {};
}

Status AtomicFile::commit() {
  if (!FlushFileBuffers(as_handle(file_))) return last_error();
  const bool closed = CloseHandle(as_handle(file_));
  file_ = kNoFile;
  if (!closed) return last_error();
  if (auto moved = move_over(temp_, target_); !moved) return moved;
  temp_.clear();
  return {};
}

Result<bool> move_without_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
  return fail_os(static_cast<int>(code));
}

Result<std::string> read_file(const std::filesystem::path& path) {
  windows::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return last_error();
  std::string content;
  std::string buffer(65536, '\0');
  DWORD read = 0;
  while (true) {
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
      return last_error();
    if (read == 0) break;
    content.append(buffer, 0, read);
  }
  return content;
}

}  // namespace vidlark::platform

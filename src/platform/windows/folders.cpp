#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shlobj.h>

#include <atomic>
#include <optional>

#include "platform/platform.hpp"
#include "platform/windows/known_folders.hpp"
#include "platform/windows/wide.hpp"

namespace vidlark::platform {
namespace windows {
namespace {

std::atomic<KnownFolderFunction> shell_function = SHGetKnownFolderPath;

}  // namespace

Result<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  const HRESULT result = shell_function.load()(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> found;
  if (SUCCEEDED(result) && path && *path) found = std::filesystem::path(path);
  CoTaskMemFree(path);  // the shell allocates even when it fails
  if (!found) return fail("unknown path");
  return *found;
}

namespace testing {
void set_known_folder_function(KnownFolderFunction replacement) {
  shell_function = replacement ? replacement : SHGetKnownFolderPath;
}
}  // namespace testing

}  // namespace windows

Result<std::filesystem::path> user_data_dir() {
  return windows::known_folder(FOLDERID_RoamingAppData);
}

std::string downloads_dir() {
  auto folder = windows::known_folder(FOLDERID_Downloads);
  return folder ? windows::narrow(folder->native()) : "";
}

Status create_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return {};
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail_os(ec);
  return {};
}

Status make_private_file(const std::filesystem::path&) {
  return {};
}

std::string home_dir() {
  auto folder = windows::known_folder(FOLDERID_Profile);
  return folder ? windows::narrow(folder->native()) : "";
}

}  // namespace vidlark::platform

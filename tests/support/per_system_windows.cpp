#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shlobj.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/windows/known_folders.hpp"
#include "support/per_system.hpp"
#include "support/waits.hpp"
#include "util/error.hpp"

namespace vidlark::testing {
namespace {

std::mutex root_mutex;
// The profiles redirected to, innermost last.
std::vector<std::filesystem::path> redirected_roots;

// Stands in for SHGetKnownFolderPath: the two folders the program asks for lie in the
// profile, as a Windows profile has them (AppData\Roaming, Downloads).
HRESULT redirected_known_folder(REFKNOWNFOLDERID id, DWORD, HANDLE, PWSTR* path) {
  *path = nullptr;
  std::filesystem::path folder;
  {
    std::lock_guard lock(root_mutex);
    if (redirected_roots.empty()) return E_FAIL;
    const auto& root = redirected_roots.back();
    if (IsEqualGUID(id, FOLDERID_RoamingAppData))
      folder = user_data_dir_under(root);
    else if (IsEqualGUID(id, FOLDERID_Downloads))
      folder = root / "home" / "Downloads";
  }
  if (folder.empty()) return E_FAIL;
  const std::wstring& text = folder.native();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *path = static_cast<PWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(*path, text.c_str(), bytes);
  return S_OK;
}

}  // namespace

void redirect_user_folders(const std::filesystem::path& root) {
  {
    std::lock_guard lock(root_mutex);
    redirected_roots.push_back(root);
  }
  platform::windows::testing::set_known_folder_function(redirected_known_folder);
}

void restore_user_folders() {
  std::lock_guard lock(root_mutex);
  if (!redirected_roots.empty()) redirected_roots.pop_back();
  if (redirected_roots.empty()) platform::windows::testing::set_known_folder_function(nullptr);
}

std::filesystem::path user_data_dir_under(const std::filesystem::path& root) {
  return root / "AppData" / "Roaming";
}

bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool process_ends_soon(long pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return true;  // already gone
  const bool ended =
      WaitForSingleObject(process, static_cast<DWORD>(kGenerousBound.count())) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

bool has_tool_file_mode(const std::filesystem::path& file) {
  return std::filesystem::is_regular_file(file);
}

std::string system_error_text(std::string_view, int, int windows_code) {
  return os_error_message(windows_code);
}

}  // namespace vidlark::testing

#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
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

// The shell reads the user's folders from these values before its defaults: roaming AppData
// and Downloads, by their value names.
constexpr wchar_t kShellFoldersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const wchar_t* kAppDataValue = L"AppData";
constexpr const wchar_t* kDownloadsValue = L"{374DE290-123F-4565-9164-39C4925E467B}";

struct SavedValue {
  const wchar_t* name;
  std::optional<std::wstring> text;
};
std::vector<SavedValue> saved_shell_folders;

HKEY open_shell_folders() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot open the user's shell folders in the registry");
  return key;
}

std::optional<std::wstring> read_value(HKEY key, const wchar_t* name) {
  const DWORD types = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD bytes = 0;
  if (RegGetValueW(key, nullptr, name, types, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(key, nullptr, name, types, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  text.resize(std::wcslen(text.c_str()));
  return text;
}

void write_value(HKEY key, const wchar_t* name, const std::wstring& text) {
  RegSetValueExW(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

std::optional<std::string> child_folders_unavailable() {
  if (!running_under_wine()) return "a test never moves the shell folders of a Windows user";
  const char* own = std::getenv("VIDLARK_OWN_WINE_PREFIX");
  if (!own || std::string_view(own) != "1")
    return "the shell folders are moved only in a Wine prefix of the test's own "
           "(cmake/wine-run.sh --own-prefix), not in the shared one";
  return std::nullopt;
}

void redirect_child_user_folders(const std::filesystem::path& root) {
  if (child_folders_unavailable()) throw std::logic_error(*child_folders_unavailable());
  HKEY key = open_shell_folders();
  saved_shell_folders.clear();
  const std::pair<const wchar_t*, std::filesystem::path> values[] = {
      {kAppDataValue, user_data_dir_under(root)}, {kDownloadsValue, root / "home" / "Downloads"}};
  for (const auto& [name, folder] : values) {
    saved_shell_folders.push_back({name, read_value(key, name)});
    write_value(key, name, folder.native());
  }
  RegCloseKey(key);
}

void restore_child_user_folders() {
  if (saved_shell_folders.empty()) return;
  HKEY key = open_shell_folders();
  for (const auto& saved : saved_shell_folders) {
    if (saved.text) {
      write_value(key, saved.name, *saved.text);
    } else {
      RegDeleteValueW(key, saved.name);
    }
  }
  RegCloseKey(key);
  saved_shell_folders.clear();
}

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

bool process_ends_soon(long pid, std::chrono::milliseconds bound) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return true;  // already gone
  const bool ended =
      WaitForSingleObject(process, static_cast<DWORD>(bound.count())) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// The process object outlives the process while any handle to it is open, so "still there"
// means still running.
bool process_still_exists(long pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

void end_process(long pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!process) return;
  TerminateProcess(process, 1);
  CloseHandle(process);
}

bool has_tool_file_mode(const std::filesystem::path& file) {
  return std::filesystem::is_regular_file(file);
}

std::string system_error_text(std::string_view, int, int windows_code) {
  return os_error_message(windows_code);
}

}  // namespace vidlark::testing

#include "platform/autostart.hpp"

#include <windows.h>

#include <string>

#include "config/identity.hpp"
#include "platform/windows/wide.hpp"

namespace vidlark::platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Tests keep the user's own Run key out of reach: they move it below a key of their own.
std::wstring run_key = kRunKey;

std::wstring value_name() {
  return windows::widen(kProductName);
}

Result<std::wstring> running_program() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fail_os(static_cast<int>(GetLastError()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

namespace windows::testing {
void set_run_key(const std::wstring& key) {
  run_key = key.empty() ? kRunKey : key;
}
}  // namespace windows::testing

Result<bool> autostart_enabled() {
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, run_key.c_str(), value_name().c_str(),
                                      RRF_RT_REG_SZ, nullptr, nullptr, nullptr);
  if (status == ERROR_SUCCESS) return true;
  if (status == ERROR_FILE_NOT_FOUND) return false;
  return fail_os(static_cast<int>(status));
}

Status set_autostart(bool enabled) {
  if (!enabled) {
    const LSTATUS status =
        RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key.c_str(), value_name().c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
      return fail_os(static_cast<int>(status));
    return {};
  }
  auto program = running_program();
  if (!program) return std::unexpected(program.error());
  const std::wstring command = run_key_command(*program);
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, run_key.c_str(), value_name().c_str(), REG_SZ,
                      command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return fail_os(static_cast<int>(status));
  return {};
}

}  // namespace vidlark::platform

#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shellapi.h>

#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/windows/wide.hpp"
#include "util/paths.hpp"

namespace vidlark::platform {

namespace {

// By its full path in the Windows folder: a name alone is searched for first in the
// program's own folder, where any explorer.exe that came with the unpacked zip would run.
Result<std::filesystem::path> explorer_path() {
  std::wstring folder(MAX_PATH, L'\0');
  UINT length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length > folder.size()) {
    folder.resize(length);
    length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  }
  if (length == 0 || length > folder.size()) return fail_os(static_cast<int>(GetLastError()));
  folder.resize(length);
  return std::filesystem::path(folder) / L"explorer.exe";
}

}  // namespace

// explorer opens a folder in a window of its own, and a file with its associated program;
// the target is its only argument, so it opens it rather than selecting it in its parent.
Status open_with_default_handler(const std::filesystem::path& target) {
  auto explorer = explorer_path();
  if (!explorer) return std::unexpected(explorer.error());
  return spawn_detached(CommandLine{*explorer, {path_to_utf8(target)}});
}

// The caller has checked the scheme, so the shell's "open" starts the default browser.
Status open_url(const std::string& url) {
  const auto result = reinterpret_cast<intptr_t>(ShellExecuteW(
      nullptr, L"open", windows::widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return fail_os(static_cast<int>(GetLastError()));
  return {};
}

}  // namespace vidlark::platform

#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shellapi.h>

#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/windows/wide.hpp"
#include "util/paths.hpp"

namespace vidlark::platform {

// explorer opens a folder in a window of its own, and a file with its associated program;
// the target is its only argument, so it opens it rather than selecting it in its parent.
Status open_with_default_handler(const std::filesystem::path& target) {
  return spawn_detached(CommandLine{"explorer", {path_to_utf8(target)}});
}

// The caller has checked the scheme, so the shell's "open" starts the default browser.
Status open_url(const std::string& url) {
  const auto result = reinterpret_cast<intptr_t>(ShellExecuteW(
      nullptr, L"open", windows::widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return fail_os(static_cast<int>(GetLastError()));
  return {};
}

}  // namespace vidlark::platform

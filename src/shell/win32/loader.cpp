// The only file that calls into WebView2Loader.dll, so tests that link the rest of the
// shell need no loader beside them. The loader is loaded at run time from the program's own
// folder, not imported: started from inside the zip, without the loader beside it, the
// program says itself that the zip must be unpacked, instead of the system's "DLL not found".

#include <string>

#include "shell/win32/com.hpp"
#include "shell/win32/message_box.hpp"
#include "shell/win32/runtime.hpp"
#include "shell_core/texts.hpp"
#include "util/utf16.hpp"

namespace vidlark::shell::win32 {
namespace {

const wchar_t* folder_or_null(const std::wstring& folder) {
  return folder.empty() ? nullptr : folder.c_str();
}

using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
using EnvironmentFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

template <class Function>
Function lookup(HMODULE module, const char* name) {
  // Through void (*)(), the one function type a cast to any other is not warned about.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// By its full path beside the program: never one found along the DLL search path.
HMODULE load_loader() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return nullptr;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  path.erase(path.find_last_of(L'\\') + 1);
  path += L"WebView2Loader.dll";
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

class InstalledRuntime : public WebViewRuntime {
 public:
  InstalledRuntime(VersionFunction version, EnvironmentFunction environment)
      : version_(version), environment_(environment) {}

  HRESULT available_version(const std::wstring& browser_folder, std::wstring& version) override {
    LPWSTR found = nullptr;
    const HRESULT status = version_(folder_or_null(browser_folder), &found);
    version = found ? found : L"";
    CoTaskMemFree(found);
    if (SUCCEEDED(status) && version.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return status;
  }

  HRESULT create_environment(
      const std::wstring& browser_folder, const std::wstring& user_data_folder,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) override {
    return environment_(folder_or_null(browser_folder), user_data_folder.c_str(), nullptr,
                        completed);
  }

 private:
  VersionFunction version_;
  EnvironmentFunction environment_;
};

void show_loader_missing() {
  const std::wstring close = widen(shell_core::texts::text("buttons.close"));
  const MessageButton buttons[] = {{IDCANCEL, close.c_str()}};
  show_error(widen(shell_core::texts::text("start.loaderMissing")), buttons);
}

}  // namespace

}  // namespace vidlark::shell::win32

namespace vidlark::shell {

int run_shell(ShellOptions options) {
  HMODULE loader = win32::load_loader();
  const auto version = loader ? win32::lookup<win32::VersionFunction>(
                                    loader, "GetAvailableCoreWebView2BrowserVersionString")
                              : nullptr;
  const auto environment = loader ? win32::lookup<win32::EnvironmentFunction>(
                                        loader, "CreateCoreWebView2EnvironmentWithOptions")
                                  : nullptr;
  if (!version || !environment) {
    win32::show_loader_missing();
    return 1;
  }
  win32::InstalledRuntime runtime(version, environment);
  return win32::run_shell_with(std::move(options), runtime);
}

}  // namespace vidlark::shell

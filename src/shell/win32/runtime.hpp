#pragma once

// The WebView2 runtime as the shell starts it: the loader's two calls behind an interface,
// so instrumented hosts run the same shell over stand-in web views.

#include <string>

#include "shell/shell.hpp"
#include "shell/win32/webview2.hpp"

namespace vidlark::shell::win32 {

class WebViewRuntime {
 public:
  virtual ~WebViewRuntime() = default;
  // The version of the runtime the loader would use; a failure means there is none.
  // An empty `browser_folder` lets the loader look for the installed one.
  virtual HRESULT available_version(const std::wstring& browser_folder, std::wstring& version) = 0;
  // Starts making the one environment; `completed` is called on this thread's message loop,
  // unless this fails at once.
  virtual HRESULT create_environment(
      const std::wstring& browser_folder, const std::wstring& user_data_folder,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) = 0;
};

// run_shell over a given runtime.
int run_shell_with(ShellOptions options, WebViewRuntime& runtime);

}  // namespace vidlark::shell::win32

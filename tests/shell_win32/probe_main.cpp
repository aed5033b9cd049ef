// The Win32 shell over stand-in web views: the real windows, message loop, single instance
// and hand-over, with the fake runtime objects in place of WebView2, which Wine cannot host.
//   vidlark-win-probe [--close-splash]
// With --close-splash the splash page invokes close_splash as soon as the windows exist.
// Exits with the shell's status, or 3 when a fake runtime object outlived the shell.

#include <cstdio>
#include <string_view>

#include "platform/arguments.hpp"
#include "shell/win32/runtime.hpp"
#include "shell_win32/fakes.hpp"

namespace {

using vidlark::shell::win32::ComPtr;
using vidlark::shell::win32::testing::FakeEnvironment;
using vidlark::shell::win32::testing::live_fakes;

const unsigned char kPage[] = "<!doctype html><title>probe</title>";
const vidlark::bridge::Asset kAssets[] = {{"/index.html", kPage, sizeof(kPage) - 1}};

class FakeRuntime : public vidlark::shell::win32::WebViewRuntime {
 public:
  HRESULT available_version(const std::wstring&, std::wstring& version) override {
    version = L"130.0.0.0";
    return S_OK;
  }
  HRESULT create_environment(
      const std::wstring&, const std::wstring&,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) override {
    environment = ComPtr<FakeEnvironment>::adopt(new FakeEnvironment);
    return completed->Invoke(S_OK, environment.get());
  }
  ComPtr<FakeEnvironment> environment;
};

}  // namespace

int main(int argc, char** argv) {
  const auto args = vidlark::platform::program_arguments(argc, argv);
  const bool close_splash = !args.empty() && args[0] == "--close-splash";
  vidlark::shell::ShellOptions options;
  options.assets = kAssets;
  if (close_splash) {
    options.on_started = [](vidlark::shell::ShellControl& control) {
      control.run_script("splashscreen", R"({"id":1,"command":"close_splash"})");
    };
  }
  FakeRuntime runtime;
  const int status = vidlark::shell::win32::run_shell_with(std::move(options), runtime);
  if (runtime.environment) runtime.environment->forget();
  runtime.environment.reset();
  const int left = live_fakes();
  if (left != 0) std::fprintf(stderr, "vidlark-win-probe: %d runtime objects left\n", left);
  std::fflush(stderr);
  return left == 0 ? status : 3;
}

// The Win32 shell over stand-in web views: the real windows, message loop, single instance
// and hand-over, with the fake runtime objects in place of WebView2, which Wine cannot host.
//   vidlark-win-probe [--close-splash | --hidden | --browser-ends N |
//                      --environment-fails N HRESULT | --links-to FILE ARGUMENT…]
// With --close-splash the splash page invokes close_splash as soon as the windows exist, and
// the probe watches the hand-over: the main window must be active before the splash goes.
// --hidden is the start at login's: the shell gets it, and the splash page hands over at once
// (to a main window that stays hidden behind the icon).
// With --browser-ends N the browser under the views ends N times, the first time as soon as
// the windows exist, every later one as soon as the shell has made the views again; once the
// views stand again for good, the probe closes the main window itself, so that no close from
// outside overtakes the shell's remaking of them.
// With --environment-fails N HRESULT the first N environments fail with HRESULT (hex); once
// one is made, the probe closes the main window itself.
// With --links-to FILE the ARGUMENTs are the program's own (addresses, --import FILE); the
// main page takes the handed-over addresses at its start and whenever it is told of more,
// as the real page does, and each answer is appended to FILE as a line.
// With --pages-to FILE SETTING the language setting is SETTING (as if stored); once every
// window's view has loaded its page, each window's title and address go to FILE as a line
// "title<TAB>address", and the probe closes the splash.
// Exits with the shell's status, 3 when a fake runtime object outlived the shell, 4 when
// the views were not made again, once, in a new environment (or, after failing starts, not
// made at all), 5 when the splash went before the main window was active, 6 when a failing
// environment was not asked for again, or 7 when the main window's page never got the
// keyboard focus after the hand-over.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/arguments.hpp"
#include "platform/windows/wide.hpp"
#include "shell/win32/runtime.hpp"
#include "shell_core/language.hpp"
#include "shell_win32/fakes.hpp"

namespace {

using vidlark::shell::win32::ComPtr;
using vidlark::shell::win32::testing::FakeEnvironment;
using vidlark::shell::win32::testing::live_fakes;

void end_browser(FakeEnvironment& environment) {
  for (auto& controller : environment.controllers)
    controller->webview->fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

void close_main_window(FakeEnvironment& environment) {
  for (auto& controller : environment.controllers) {
    wchar_t title[256] = L"";
    GetWindowTextW(controller->parent, title, 256);
    if (std::wstring_view(title).starts_with(L"Vidlark - "))
      PostMessageW(controller->parent, WM_CLOSE, 0, 0);
  }
}

bool titled(HWND window, std::wstring_view prefix) {
  wchar_t title[256] = L"";
  GetWindowTextW(window, title, 256);
  return std::wstring_view(title).starts_with(prefix);
}

// The hand-over as this thread's windows see it.
bool main_window_activated = false;
bool splash_went_first = false;

LRESULT CALLBACK watch_hand_over(int code, WPARAM w, LPARAM l) {
  const HWND window = reinterpret_cast<HWND>(w);
  if (code == HCBT_ACTIVATE && titled(window, L"Vidlark - ")) main_window_activated = true;
  if (code == HCBT_DESTROYWND && titled(window, L"Vidlark Loading") && !main_window_activated)
    splash_went_first = true;
  return CallNextHookEx(nullptr, code, w, l);
}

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
    if (++attempts <= failing_environments) return completed->Invoke(environment_failure, nullptr);
    environments.push_back(ComPtr<FakeEnvironment>::adopt(new FakeEnvironment));
    const HRESULT status = completed->Invoke(S_OK, environments.back().get());
    if (failing_environments > 0) close_main_window(*environments.back().get());
    if (environments.size() > 1 && environments.size() <= browser_ends)
      end_browser(*environments.back().get());
    else if (browser_ends > 0 && environments.size() == browser_ends + 1)
      close_main_window(*environments.back().get());
    return status;
  }

  // The browser is made again once: a second environment, with a view per window, each
  // loading its page, and every view of the first closed.
  bool remade_once(size_t windows) const {
    if (environments.size() != 2) return false;
    for (size_t made = 0; made < 2; ++made) {
      for (const auto& controller : environments[made]->controllers) {
        // A browser that ends may end before its pages were loaded; the one that stands
        // has loaded each.
        const size_t loads = controller->webview->navigated.size();
        if (made < browser_ends ? loads > 1 : loads != 1) return false;
        if (made == 0 && !controller->closed) return false;
      }
      if (environments[made]->controllers.size() != windows) return false;
    }
    return true;
  }

  // Whether the main window's page was given the keyboard focus.
  bool main_page_focused() const {
    for (const auto& environment : environments)
      for (const auto& controller : environment->controllers)
        if (controller->parent_title.starts_with(L"Vidlark - ") && controller->focus_moves > 0)
          return true;
    return false;
  }

  // After failing starts: one environment, with a view per window, each loading its page.
  bool made_after_failures(size_t windows) const {
    if (environments.size() != 1 || environments[0]->controllers.size() != windows) return false;
    for (const auto& controller : environments[0]->controllers)
      if (controller->webview->navigated.size() != 1) return false;
    return true;
  }

  std::vector<ComPtr<FakeEnvironment>> environments;
  size_t browser_ends = 0;
  size_t attempts = 0;
  size_t failing_environments = 0;
  HRESULT environment_failure = S_OK;
};

// --links-to: the page's side of the hand-over.
FakeRuntime* probed_runtime = nullptr;
std::string links_file;
bool took_at_start = false;
size_t events_answered = 0;
size_t answers_written = 0;
vidlark::shell::ShellControl* shell_control = nullptr;

void CALLBACK take_links(HWND, UINT, UINT_PTR, DWORD) {
  std::vector<std::string> events;
  std::vector<std::string> answers;
  for (const auto& environment : probed_runtime->environments)
    for (const auto& controller : environment->controllers) {
      if (!controller->parent_title.starts_with(L"Vidlark - ")) continue;
      for (const std::string& message : controller->webview->posted) {
        if (message.find("links-received") != std::string::npos) events.push_back(message);
        if (message.find("\"accepted\"") != std::string::npos) answers.push_back(message);
      }
    }
  if (std::FILE* file = std::fopen(links_file.c_str(), "ab")) {
    for (size_t i = answers_written; i < answers.size(); ++i)
      std::fprintf(file, "%s\n", answers[i].c_str());
    std::fclose(file);
  }
  answers_written = answers.size();
  // The first look is the page's start; every later take answers new events.
  if (!took_at_start || events.size() > events_answered) {
    took_at_start = true;
    events_answered = events.size();
    shell_control->run_script("main", R"({"id":7,"command":"shell:take_received_links"})");
  }
}

// --pages-to: the addresses the views were sent to.
std::string pages_file;

void CALLBACK note_pages(HWND, UINT timer, UINT_PTR, DWORD) {
  std::string lines;
  size_t loaded = 0;
  HWND splash = nullptr;
  for (const auto& environment : probed_runtime->environments)
    for (const auto& controller : environment->controllers) {
      if (controller->webview->navigated.empty()) continue;
      ++loaded;
      lines += vidlark::platform::windows::narrow(controller->parent_title) + "\t" +
               vidlark::platform::windows::narrow(controller->webview->navigated.front()) + "\n";
      if (controller->parent_title == L"Vidlark Loading") splash = controller->parent;
    }
  if (loaded < 2 || !splash) return;
  KillTimer(nullptr, timer);
  if (std::FILE* file = std::fopen(pages_file.c_str(), "wb")) {
    std::fputs(lines.c_str(), file);
    std::fclose(file);
  }
  PostMessageW(splash, WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = vidlark::platform::program_arguments(argc, argv);
  const bool close_splash = !args.empty() && args[0] == "--close-splash";
  FakeRuntime runtime;
  if (args.size() == 2 && args[0] == "--browser-ends")
    runtime.browser_ends = static_cast<size_t>(std::stoul(args[1]));
  if (args.size() == 3 && args[0] == "--environment-fails") {
    runtime.failing_environments = static_cast<size_t>(std::stoul(args[1]));
    runtime.environment_failure = static_cast<HRESULT>(std::stoul(args[2], nullptr, 16));
  }
  HHOOK hand_over = close_splash
                        ? SetWindowsHookExW(WH_CBT, &watch_hand_over, nullptr, GetCurrentThreadId())
                        : nullptr;
  vidlark::shell::ShellOptions options;
  options.assets = kAssets;
  if (args.size() == 3 && args[0] == "--pages-to") {
    pages_file = args[1];
    probed_runtime = &runtime;
    vidlark::shell_core::set_language(args[2]);
    options.on_started = [](vidlark::shell::ShellControl&) {
      SetTimer(nullptr, 0, 50, &note_pages);
    };
  } else if (args.size() >= 2 && args[0] == "--links-to") {
    links_file = args[1];
    probed_runtime = &runtime;
    options.arguments.assign(args.begin() + 2, args.end());
    options.on_started = [](vidlark::shell::ShellControl& control) {
      shell_control = &control;
      SetTimer(nullptr, 0, 100, &take_links);
    };
  } else if (!args.empty() && args[0] == "--hidden") {
    options.arguments = {"--hidden"};
    options.on_started = [](vidlark::shell::ShellControl& control) {
      control.run_script("splashscreen", R"({"id":1,"command":"close_splash"})");
    };
  } else if (close_splash) {
    options.on_started = [](vidlark::shell::ShellControl& control) {
      control.run_script("splashscreen", R"({"id":1,"command":"close_splash"})");
    };
  } else if (runtime.browser_ends > 0) {
    options.on_started = [&runtime](vidlark::shell::ShellControl&) {
      end_browser(*runtime.environments.front().get());
    };
  }
  const int status = vidlark::shell::win32::run_shell_with(std::move(options), runtime);
  if (hand_over) UnhookWindowsHookEx(hand_over);
  // Both windows of the table, while the splash was never closed.
  const bool remade = runtime.browser_ends == 0 || runtime.remade_once(2);
  const bool focused = !close_splash || runtime.main_page_focused();
  if (!focused) std::fputs("vidlark-win-probe: the main page never got the focus\n", stderr);
  // Unless the start was given up on.
  const bool made =
      runtime.failing_environments == 0 || status != 0 || runtime.made_after_failures(2);
  for (auto& environment : runtime.environments) environment->forget();
  runtime.environments.clear();
  const int left = live_fakes();
  if (left != 0) std::fprintf(stderr, "vidlark-win-probe: %d runtime objects left\n", left);
  if (!remade) std::fputs("vidlark-win-probe: the views were not made again\n", stderr);
  if (splash_went_first) std::fputs("vidlark-win-probe: the splash went first\n", stderr);
  const bool asked_again = runtime.failing_environments == 0 || runtime.attempts > 1;
  if (!asked_again) std::fputs("vidlark-win-probe: a failing start was not tried again\n", stderr);
  std::fflush(stderr);
  if (left != 0) return 3;
  if (!remade || !made) return 4;
  if (splash_went_first) return 5;
  if (!asked_again) return 6;
  if (!focused) return 7;
  return status;
}

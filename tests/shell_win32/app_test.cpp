// The Windows programs from outside, as a user's desktop sees them: found by window class,
// read with WM_GETTEXT, measured at the prefix's DPI. Runs under wine_display.sh.

#include <gtest/gtest.h>
#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui_languages.hpp"
#include "platform/windows/wide.hpp"
#include "shell/win32/window_messages.hpp"
#include "shell_core/language.hpp"
#include "shell_core/texts.hpp"

namespace {

using vidlark::platform::windows::narrow;
using vidlark::platform::windows::widen;

constexpr const wchar_t* kWindowClass = L"VidlarkWindow";

// The program speaks the language this session's UI languages choose; so does the test.
// The text's lines without its placeholders, each of which a box must show.
std::vector<std::string> fixed_parts(std::string_view key) {
  using namespace vidlark::shell_core;
  const std::string text =
      texts::text_in(resolve_language("system", vidlark::platform::ui_languages()), key);
  std::vector<std::string> parts(1);
  for (size_t at = 0; at < text.size(); ++at) {
    const size_t close = text[at] == '{' ? text.find('}', at) : std::string::npos;
    if (text[at] == '\n' || close != std::string::npos) {
      if (!parts.back().empty()) parts.emplace_back();
      if (close != std::string::npos) at = close;
    } else {
      parts.back() += text[at];
    }
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

void expect_shows(const std::string& box, std::string_view key) {
  for (const auto& part : fixed_parts(key))
    EXPECT_NE(box.find(part), std::string::npos) << part << " in " << box;
}

struct Started {
  PROCESS_INFORMATION info{};
  ~Started() {
    if (info.hProcess) {
      TerminateProcess(info.hProcess, 9);  // only when a case failed half-way
      CloseHandle(info.hProcess);
      CloseHandle(info.hThread);
    }
  }
  DWORD wait_exit() {
    if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0) return 999;
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    info = {};
    return code;
  }
};

// Starts `program` with `variable` (NAME=value) added to this process's environment.
void start(Started& started, const char* program, const std::string& arguments = "",
           const std::string& variable = "") {
  std::wstring command = L"\"" + widen(program) + L"\" " + widen(arguments);
  if (!variable.empty()) {
    const auto equals = variable.find('=');
    SetEnvironmentVariableW(widen(variable.substr(0, equals)).c_str(),
                            widen(variable.substr(equals + 1)).c_str());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &started.info))
      << program;
  if (!variable.empty())
    SetEnvironmentVariableW(widen(variable.substr(0, variable.find('='))).c_str(), nullptr);
}

struct Search {
  DWORD process;
  std::wstring window_class;
  std::wstring title;  // empty: any
  HWND found = nullptr;
};

BOOL CALLBACK match(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = L"", title[256] = L"";
  GetClassNameW(window, name, 64);
  GetWindowTextW(window, title, 256);
  if (owner == search->process && search->window_class == name &&
      (search->title.empty() || search->title == title)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Waits (a bounded number of short looks) for a top-level window of `process`.
HWND wait_for_window(const Started& started, const wchar_t* window_class,
                     const std::wstring& title = {}) {
  for (int look = 0; look < 600; ++look) {
    Search search{started.info.dwProcessId, window_class, title};
    EnumWindows(&match, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (WaitForSingleObject(started.info.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

std::string text_of(HWND window) {
  wchar_t text[2048] = L"";
  SendMessageW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text));
  return narrow(text);
}

SIZE client_size(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

BOOL CALLBACK gather_text(HWND window, LPARAM data) {
  *reinterpret_cast<std::string*>(data) += text_of(window) + "\n";
  return TRUE;
}

// Everything a box says: its message and its buttons, whether it is a message box or a task
// dialog.
std::string box_text(HWND box) {
  std::string text;
  EnumChildWindows(box, &gather_text, reinterpret_cast<LPARAM>(&text));
  return text;
}

// Reads the box a start ended in, dismisses it as Esc would (without opening the download
// page), and returns the program's exit status.
DWORD read_and_dismiss_box(Started& app, std::string& caption, std::string& text) {
  HWND box = wait_for_window(app, L"#32770");
  if (!box) return 998;
  caption = text_of(box);
  text = box_text(box);
  PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  return app.wait_exit();
}

// The loader takes a runtime folder only in Windows' own spelling.
std::string windows_path(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST(RuntimeMissing, TheMessageBoxSaysWhatToInstallAndTheProgramExitsWithOne) {
  Started app;
  start(app, VIDLARK_EXE);
  std::string caption, text;
  EXPECT_EQ(read_and_dismiss_box(app, caption, text), 1u);
  EXPECT_EQ(caption, "Vidlark");
  expect_shows(text, "start.runtimeMissing");
  EXPECT_NE(text.find("https://developer.microsoft.com/microsoft-edge/webview2/"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("0x80070002"), std::string::npos) << text;
  EXPECT_NE(text.find(fixed_parts("buttons.openDownloadPage")[0]), std::string::npos)
      << "the buttons say what they do: " << text;
}

// A runtime that is there but cannot make the environment is no missing runtime: after a few
// seconds of trying again the box names the failure and its code.
TEST(StartFailure, ARuntimeThatCannotStartIsTriedAgainThenNamedWithItsCode) {
  Started broken;
  start(broken, VIDLARK_EXE, "",
        "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=" + windows_path(STANDIN_RUNTIME));
  std::string caption, text;
  EXPECT_EQ(read_and_dismiss_box(broken, caption, text), 1u);
  expect_shows(text, "start.startFailed");
  EXPECT_NE(text.find("0x80004005"), std::string::npos) << text;
  EXPECT_EQ(text.find(fixed_parts("start.runtimeMissing")[0]), std::string::npos) << text;

  // The user data folder still held by the browser of the run just closed: the start goes
  // on once it is free.
  Started held;
  start(held, PROBE_EXE, "--environment-fails 2 8007139F");  // closes itself once started
  EXPECT_EQ(held.wait_exit(), 0u) << "3: a runtime object left referenced, 4: no views, "
                                     "6: not tried again";

  Started never;
  start(never, PROBE_EXE, "--environment-fails 1000 8007139F");
  EXPECT_EQ(read_and_dismiss_box(never, caption, text), 1u) << "6: not tried again";
  EXPECT_NE(text.find("0x8007139F"), std::string::npos) << text;
}

// Started from inside the zip, Explorer runs the program alone in a temporary folder.
TEST(LoaderMissing, TheProgramAloneSaysTheZipMustBeUnpacked) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder =
      std::filesystem::path(temp) / ("vidlark-alone-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const auto alone = folder / "vidlark.exe";
  std::filesystem::copy_file(std::filesystem::path(widen(VIDLARK_EXE)), alone,
                             std::filesystem::copy_options::overwrite_existing);
  Started app;
  start(app, narrow(alone.wstring()).c_str());
  std::string caption, text;
  EXPECT_EQ(read_and_dismiss_box(app, caption, text), 1u);
  EXPECT_EQ(caption, "Vidlark");
  EXPECT_NE(text.find("WebView2Loader.dll"), std::string::npos) << text;
  expect_shows(text, "start.loaderMissing");  // also that the zip must be unpacked
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// A window of the test's own, to take the foreground from the first instance.
HWND make_other_window() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VidlarkTestOther";
  RegisterClassW(&window_class);
  HWND other = CreateWindowExW(0, L"VidlarkTestOther", L"other", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                               200, nullptr, nullptr, window_class.hInstance, nullptr);
  ShowWindow(other, SW_SHOW);
  SetForegroundWindow(other);
  // The display server answers the focus change with events this thread must handle; one
  // handled after the second start would take the focus back from the window it raised.
  for (int steady = 0, round = 0; steady < 10 && round < 500; ++round) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    steady = GetForegroundWindow() == other ? steady + 1 : 0;
  }
  return other;
}

std::string window_name(HWND window) {
  wchar_t name[128] = L"";
  if (window) GetClassNameW(window, name, 128);
  return vidlark::platform::windows::narrow(name) + (window == nullptr ? " (none)" : "");
}

// The focus change reaches the display server, and comes back from it, a moment later.
bool becomes_foreground(HWND window) {
  for (int look = 0; look < 400 && GetForegroundWindow() != window; ++look) Sleep(25);
  return GetForegroundWindow() == window;
}

TEST(OneInstance, ASecondStartBringsTheFirstsWindowForwardAndExitsZero) {
  Started first;
  start(first, PROBE_EXE);
  HWND splash = wait_for_window(first, kWindowClass, L"Vidlark Loading");
  ASSERT_NE(splash, nullptr);
  HWND other = make_other_window();
  ASSERT_NE(GetForegroundWindow(), splash);

  Started second;
  start(second, PROBE_EXE);
  EXPECT_EQ(second.wait_exit(), 0u);
  EXPECT_TRUE(becomes_foreground(splash))
      << "the foreground is " << window_name(GetForegroundWindow());
  DestroyWindow(other);

  // Closing the splash before the hand-over ends the application.
  PostMessageW(splash, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait_exit(), 0u);
}

bool becomes(const std::function<bool()>& done) {
  for (int look = 0; look < 400 && !done(); ++look) Sleep(25);
  return done();
}

std::string read_file(const std::filesystem::path& path) {
  std::string text;
  if (std::FILE* file = _wfopen(path.c_str(), L"rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

// The addresses of a start reach its own page, and a later start's reach the first one's
// (WM_COPYDATA to its message window) with its import file read in the folder it was given.
TEST(OneInstance, ASecondStartsAddressesReachTheFirstsPage) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("vidlark-links-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path answers = folder / "answers.txt";
  const std::filesystem::path list = folder / "list.txt";
  if (std::FILE* file = _wfopen(list.c_str(), L"wb")) {
    std::fputs("# mine\r\nhttps://c.test/3\r\n", file);
    std::fclose(file);
  }
  const std::string to = "--links-to \"" + narrow(answers.wstring()) + "\" ";
  Started first;
  start(first, PROBE_EXE, to + "https://a.test/1");
  HWND splash = wait_for_window(first, kWindowClass, L"Vidlark Loading");
  ASSERT_NE(splash, nullptr);
  ASSERT_TRUE(becomes([&] {
    return read_file(answers).find("https://a.test/1") != std::string::npos;
  })) << read_file(answers);

  Started second;
  start(second, PROBE_EXE,
        to + "https://b.test/%E8%A7%86 ftp://x.test/ --import \"" + narrow(list.wstring()) + "\"");
  EXPECT_EQ(second.wait_exit(), 0u);
  EXPECT_TRUE(becomes([&] {
    const std::string text = read_file(answers);
    return text.find("https://c.test/3") != std::string::npos;
  })) << read_file(answers);
  const std::string text = read_file(answers);
  EXPECT_NE(text.find("https://b.test/%E8%A7%86"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"text":"ftp://x.test/","reason":"not-web-address"})"), std::string::npos)
      << text;

  PostMessageW(splash, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait_exit(), 0u);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The splash is told the resolved language in its address, so its first frame is in it;
// the main page reads the settings itself and keeps the address its router starts from.
TEST(Pages, TheSplashIsToldTheLanguageInItsAddress) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("vidlark-pages-" + std::to_string(GetCurrentProcessId()) + ".txt");
  for (const char* language : {"en", "zh-CN"}) {
    Started app;
    start(app, PROBE_EXE, "--pages-to \"" + narrow(file.wstring()) + "\" " + language);
    EXPECT_EQ(app.wait_exit(), 0u) << language;
    const std::string pages = read_file(file);
    EXPECT_NE(pages.find("Vidlark Loading\thttps://vidlark.example/splashscreen.html?lang=" +
                         std::string(language) + "\n"),
              std::string::npos)
        << pages;
    EXPECT_NE(pages.find("\thttps://vidlark.example/\n"), std::string::npos) << pages;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
}

TEST(Windows, SizesFollowTheDpiAndTheSplashHandsOverToTheMainWindow) {
  const char* expected = std::getenv("VIDLARK_TEST_DPI");
  ASSERT_NE(expected, nullptr) << "run through wine_display.sh";
  const unsigned dpi = static_cast<unsigned>(std::atoi(expected));
  auto scaled = [dpi](int logical) { return MulDiv(logical, static_cast<int>(dpi), 96); };

  Started app;
  start(app, PROBE_EXE);
  HWND splash = wait_for_window(app, kWindowClass, L"Vidlark Loading");
  HWND main_window = wait_for_window(app, kWindowClass, widen("Vidlark - 视频下载 v1.1.0"));
  ASSERT_NE(splash, nullptr);
  ASSERT_NE(main_window, nullptr);
  EXPECT_EQ(GetDpiForWindow(splash), dpi);

  const SIZE splash_size = client_size(splash);
  EXPECT_EQ(splash_size.cx, scaled(400));
  EXPECT_EQ(splash_size.cy, scaled(300));
  const SIZE main_size = client_size(main_window);
  EXPECT_EQ(main_size.cx, scaled(1300));
  EXPECT_EQ(main_size.cy, scaled(900));

  // A resize below the main window's minimum keeps the minimum.
  SetWindowPos(main_window, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const SIZE squeezed = client_size(main_window);
  EXPECT_GE(squeezed.cx, scaled(720));
  EXPECT_GE(squeezed.cy, scaled(560));

  EXPECT_TRUE(IsWindowVisible(splash));
  EXPECT_FALSE(IsWindowVisible(main_window));
  EXPECT_EQ(GetWindowLongPtrW(splash, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_NE(GetWindowLongPtrW(splash, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(GetWindowLongPtrW(main_window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  // The splash sits in the middle of its monitor's work area.
  RECT outer{};
  GetWindowRect(splash, &outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(splash, MONITOR_DEFAULTTONEAREST), &monitor);
  EXPECT_NEAR(outer.left - monitor.rcWork.left, monitor.rcWork.right - outer.right, 1);
  EXPECT_NEAR(outer.top - monitor.rcWork.top, monitor.rcWork.bottom - outer.bottom, 1);

  PostMessageW(main_window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.wait_exit(), 0u) << "3: a runtime object was left referenced";

  // With close_splash from the splash page: the splash goes, the main window shows.
  Started handed_over;
  start(handed_over, PROBE_EXE, "--close-splash");
  HWND shown = wait_for_window(handed_over, kWindowClass, widen("Vidlark - 视频下载 v1.1.0"));
  ASSERT_NE(shown, nullptr);
  for (int look = 0; look < 200 && !IsWindowVisible(shown); ++look) Sleep(25);
  EXPECT_TRUE(IsWindowVisible(shown));
  // It goes right after the main window came up.
  EXPECT_TRUE(becomes([&] {
    Search search{handed_over.info.dwProcessId, kWindowClass, L"Vidlark Loading"};
    EnumWindows(&match, reinterpret_cast<LPARAM>(&search));
    return search.found == nullptr;
  })) << "the splash is still there";
  PostMessageW(shown, WM_CLOSE, 0, 0);
  EXPECT_EQ(handed_over.wait_exit(), 0u)
      << "5: the splash went before the main window was active, 7: its page never got the focus";
}

HWND message_window_of(const Started& app) {
  for (HWND window = nullptr;
       (window = FindWindowExW(HWND_MESSAGE, window, L"VidlarkMessages", nullptr));) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == app.info.dwProcessId) return window;
  }
  return nullptr;
}

// The notification icon's events, as the notification area sends them (version 4: the event
// in the low word, the icon in the high one): only a click asks for the main window.
TEST(Notifications, OnlyAClickOnABalloonBringsTheMinimisedWindowBack) {
  Started app;
  start(app, PROBE_EXE, "--close-splash");
  HWND main_window = wait_for_window(app, kWindowClass, widen("Vidlark - 视频下载 v1.1.0"));
  ASSERT_NE(main_window, nullptr);
  ASSERT_TRUE(becomes([&] { return IsWindowVisible(main_window) != FALSE; }));
  HWND messages = message_window_of(app);
  ASSERT_NE(messages, nullptr);
  ShowWindow(main_window, SW_MINIMIZE);
  ASSERT_TRUE(becomes([&] { return IsIconic(main_window) != FALSE; }));

  const UINT callback = vidlark::shell::win32::message_number(
      vidlark::shell::win32::WindowMessage::NotificationCallback);
  const UINT events[] = {NIN_BALLOONSHOW, WM_MOUSEMOVE, NIN_BALLOONTIMEOUT, NIN_BALLOONHIDE};
  for (UINT event : events) {
    SendMessageW(messages, callback, 0, MAKELPARAM(event, 1));
    Sleep(100);  // a raise would be under way by now
    EXPECT_TRUE(IsIconic(main_window)) << "event " << event << " raised the window";
  }
  SendMessageW(messages, callback, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
  EXPECT_TRUE(becomes([&] { return IsIconic(main_window) == FALSE; }))
      << "a click left the window minimised";
  PostMessageW(main_window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.wait_exit(), 0u);
}

// The menu of the icon that stays in the notification area: its items arrive at the message
// window as the menu sends them. 显示窗口 brings the minimised window back; 退出 with
// nothing running ends the application.
TEST(Tray, TheMenuShowsTheWindowAndQuits) {
  Started app;
  start(app, PROBE_EXE, "--close-splash");
  HWND main_window = wait_for_window(app, kWindowClass, widen("Vidlark - 视频下载 v1.1.0"));
  ASSERT_NE(main_window, nullptr);
  ASSERT_TRUE(becomes([&] { return IsWindowVisible(main_window) != FALSE; }));
  HWND messages = message_window_of(app);
  ASSERT_NE(messages, nullptr);
  ShowWindow(main_window, SW_MINIMIZE);
  ASSERT_TRUE(becomes([&] { return IsIconic(main_window) != FALSE; }));

  constexpr WPARAM kShowWindow = 0x7100, kQuit = 0x7102;
  SendMessageW(messages, WM_COMMAND, 0x70ff, 0);  // no item of the menu
  Sleep(100);
  EXPECT_TRUE(IsIconic(main_window));
  SendMessageW(messages, WM_COMMAND, kShowWindow, 0);
  EXPECT_TRUE(becomes([&] { return IsIconic(main_window) == FALSE; }));
  PostMessageW(messages, WM_COMMAND, kQuit, 0);
  EXPECT_EQ(app.wait_exit(), 0u);
}

// The start at login: beside the icon nothing shows, the hand-over leaves the main window
// hidden, a second such start shows nothing either, and 显示窗口 brings the window up.
TEST(Tray, AStartAtLoginStaysBehindTheIconUntilAskedFor) {
  Started app;
  start(app, PROBE_EXE, "--hidden");
  HWND main_window = wait_for_window(app, kWindowClass, widen("Vidlark - 视频下载 v1.1.0"));
  ASSERT_NE(main_window, nullptr);
  HWND messages = message_window_of(app);
  ASSERT_NE(messages, nullptr);
  EXPECT_TRUE(becomes([&] {
    Search search{app.info.dwProcessId, kWindowClass, L"Vidlark Loading"};
    EnumWindows(&match, reinterpret_cast<LPARAM>(&search));
    return search.found == nullptr;
  })) << "no hand-over";
  EXPECT_FALSE(IsWindowVisible(main_window));

  Started second;
  start(second, PROBE_EXE, "--hidden");
  EXPECT_EQ(second.wait_exit(), 0u);
  EXPECT_FALSE(IsWindowVisible(main_window));

  constexpr WPARAM kShowWindow = 0x7100, kQuit = 0x7102;
  SendMessageW(messages, WM_COMMAND, kShowWindow, 0);
  EXPECT_TRUE(becomes([&] { return IsWindowVisible(main_window) != FALSE; }));
  PostMessageW(messages, WM_COMMAND, kQuit, 0);
  EXPECT_EQ(app.wait_exit(), 0u);
}

TEST(BrowserEnded, TheViewsAreMadeAgainOnceAndASecondEndSaysSoAndExitsWithOne) {
  Started recovered;
  start(recovered, PROBE_EXE, "--browser-ends 1");  // closes its main window once remade
  EXPECT_EQ(recovered.wait_exit(), 0u) << "3: a runtime object left referenced, 4: not remade";

  Started broken;
  start(broken, PROBE_EXE, "--browser-ends 2");
  HWND box = wait_for_window(broken, L"#32770");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text_of(box), "Vidlark");
  const std::string text = box_text(box);
  EXPECT_NE(text.find("WebView2 浏览器进程意外退出"), std::string::npos) << text;
  EXPECT_NE(text.find("未完成的下载已保留"), std::string::npos) << text;
  Search search{broken.info.dwProcessId, kWindowClass, {}};
  EnumWindows(&match, reinterpret_cast<LPARAM>(&search));
  EXPECT_EQ(search.found, nullptr) << "a window is left behind the box";
  PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(broken.wait_exit(), 1u);
}

}  // namespace

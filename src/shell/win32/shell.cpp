// The Win32 shell: the two windows of the window table, one WebView2 environment for both,
// the page protocol over WebView2's messages, and the native facilities.

#include <windows.h>
// The other Windows headers need windows.h before them.
#include <dwmapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/app_windows.hpp"
#include "bridge/bridge.hpp"
#include "bridge/navigation.hpp"
#include "commands/close_splash.hpp"
#include "commands/downloads.hpp"
#include "config/identity.hpp"
#include "platform/platform.hpp"
#include "platform/windows/wide.hpp"
#include "shell/shell.hpp"
#include "shell/win32/bridge_script.hpp"
#include "shell/win32/clipboard.hpp"
#include "shell/win32/close_question.hpp"
#include "shell/win32/folder_dialog.hpp"
#include "shell/win32/message_box.hpp"
#include "shell/win32/notification.hpp"
#include "shell/win32/page_view.hpp"
#include "shell/win32/runtime.hpp"
#include "shell/win32/single_instance.hpp"
#include "shell/win32/start_failure.hpp"
#include "shell/win32/tray_icon.hpp"
#include "shell/win32/window_messages.hpp"
#include "shell/win32/window_rules.hpp"
#include "shell_core/close_question.hpp"
#include "shell_core/language.hpp"
#include "shell_core/received_links.hpp"
#include "shell_core/texts.hpp"
#include "shell_core/tray.hpp"
#include "shell_core/window_requests.hpp"
#include "util/events.hpp"
#include "util/task_runner.hpp"

namespace vidlark::shell::win32 {
namespace {

using bridge::WindowSpec;
using platform::windows::narrow;
using platform::windows::widen;

constexpr UINT kRunQueued = message_number(WindowMessage::RunQueued);
constexpr UINT kNotificationCallback = message_number(WindowMessage::NotificationCallback);
constexpr UINT kTrayCallback = message_number(WindowMessage::TrayCallback);
constexpr UINT_PTR kStartRetryTimer = 1;
// DWMWA_USE_IMMERSIVE_DARK_MODE (Windows 10 20H1 and later), which MinGW's dwmapi.h lacks,
// and the number the same attribute had in Windows 10 before 20H1.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kUseImmersiveDarkModeBefore20H1 = 19;

// Relative import file names on a command line are read from the folder it was given in.
std::string current_directory() {
  std::wstring folder(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  if (length > folder.size()) {
    folder.resize(length);
    length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  }
  folder.resize(length < folder.size() ? length : 0);
  return narrow(folder);
}

// The frame is drawn again at once: the system would otherwise keep the old colours until
// the window is next activated.
void set_dark_title_bar(HWND window, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  if (FAILED(DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof(value))))
    DwmSetWindowAttribute(window, kUseImmersiveDarkModeBefore20H1, &value, sizeof(value));
  if (IsWindowVisible(window))
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

constexpr const wchar_t* kRuntimeDownloadPage =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

constexpr int kOpenDownloadPageButton = 101;
constexpr int kCloseButton = IDCANCEL;

// The box for a missing runtime; its first button opens the download page.
void show_runtime_missing(HRESULT cause) {
  const std::wstring open = widen(shell_core::texts::text("buttons.openDownloadPage"));
  const std::wstring close = widen(shell_core::texts::text("buttons.close"));
  const MessageButton buttons[] = {{kOpenDownloadPageButton, open.c_str()},
                                   {kCloseButton, close.c_str()}};
  if (show_error(runtime_missing_text(cause, kRuntimeDownloadPage), buttons) ==
      kOpenDownloadPageButton)
    platform::open_url(narrow(kRuntimeDownloadPage));
}

void show_start_failure(HRESULT cause) {
  const std::wstring close = widen(shell_core::texts::text("buttons.close"));
  const MessageButton buttons[] = {{kCloseButton, close.c_str()}};
  show_error(start_failure_text(cause), buttons);
}

std::optional<DWORD> read_apps_use_light_theme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// The user data folder of the web view, in the local (not roaming) application data.
std::wstring web_view_data_folder() {
  PWSTR local = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)))
    folder = std::wstring(local) + L"\\" + widen(kAppIdentifier) + L"\\WebView2";
  CoTaskMemFree(local);
  return folder;
}

// The folder of a runtime other than the installed one, as the loader documents it. The
// loader reads the variable itself on Windows; it is passed on explicitly so every loader
// sees it.
std::wstring browser_folder_override() {
  wchar_t value[MAX_PATH + 1];
  const DWORD length =
      GetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", value, MAX_PATH + 1);
  return length > 0 && length <= MAX_PATH ? std::wstring(value, length) : std::wstring();
}

unsigned monitor_dpi(HMONITOR monitor) {
  UINT x = 0, y = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0)
    return GetDpiForSystem();
  return x;
}

// Where a window is made, in device pixels, and the DPI that assumes: a centred window in
// the middle of the monitor under the cursor, any other where the system puts it on the
// primary monitor.
struct Bounds {
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  int width = 0;
  int height = 0;
  unsigned dpi = USER_DEFAULT_SCREEN_DPI;
};

Bounds initial_bounds(const WindowSpec& spec, DWORD style, DWORD extended) {
  POINT at{0, 0};
  if (spec.centred) GetCursorPos(&at);
  HMONITOR monitor =
      MonitorFromPoint(at, spec.centred ? MONITOR_DEFAULTTONEAREST : MONITOR_DEFAULTTOPRIMARY);
  Bounds bounds;
  bounds.dpi = monitor_dpi(monitor);
  RECT outer{0, 0, scaled(spec.width, bounds.dpi), scaled(spec.height, bounds.dpi)};
  AdjustWindowRectExForDpi(&outer, style, FALSE, extended, bounds.dpi);
  bounds.width = outer.right - outer.left;
  bounds.height = outer.bottom - outer.top;
  if (spec.centred) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    const RECT target = centred_in(info.rcWork, bounds.width, bounds.height);
    bounds.x = target.left;
    bounds.y = target.top;
  }
  return bounds;
}

struct AppWindow {
  const WindowSpec* spec = nullptr;
  HWND window = nullptr;
  std::unique_ptr<PageView> view;
  bool closing_by_request = false;
};

class Shell : public ShellControl,
              public bridge::ShellFacilities,
              public PageEvents,
              public shell_core::WindowPrimitives,
              public shell_core::TrayPrimitives {
 public:
  Shell(ShellOptions options, WebViewRuntime& runtime)
      : options_(std::move(options)),
        runtime_(runtime),
        events_([this](std::function<void()> work) { post(std::move(work)); },
                [this](const std::string& events) { broadcast(bridge::events_message(events)); }),
        windows_host_(*this, &events_),
        context_{options_.config, events_, tasks_, windows_host_},
        bridge_(
            context_, *options_.commands, *this,
            [this](std::function<void()> work) { post(std::move(work)); },
            bridge::kVirtualHostOrigin) {}

  int run();

  // From any thread: runs `work` on the UI thread in a later turn, in posting order.
  void post(std::function<void()> work) override {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(work));
      if (queue_scheduled_) return;
      queue_scheduled_ = true;
    }
    PostMessageW(messages_, kRunQueued, 0, 0);
  }

  // ShellControl
  void run_script(std::string label, std::string script) override {
    post([this, label = std::move(label), script = std::move(script)] {
      if (AppWindow* found = find(label); found && found->view) found->view->run_script(script);
    });
  }
  void quit() override {
    post([] { PostQuitMessage(0); });
  }
  Json window_states() const override;

  // ShellFacilities
  void pick_folder(const std::string& window, const bridge::PickFolder& request,
                   commands::Reply reply) override;
  void pick_file(const std::string& window, const bridge::PickFile& request,
                 commands::Reply reply) override;
  commands::Answer open_url(const bridge::OpenUrl& request) override;
  commands::Answer start_drag(const std::string& window) override;
  commands::Answer take_received_links() override { return received_links_.take(); }
  void read_clipboard(commands::Reply reply) override {
    AppWindow* main_window = find(commands::kMainWindowLabel);
    reply(read_clipboard_text(main_window ? main_window->window : messages_));
  }

  // PageEvents
  void page_message(const std::string& label, std::string_view source,
                    std::string message) override {
    bridge_.receive(label, source, message, [this, label](std::string envelope) {
      if (AppWindow* found = find(label); found && found->view) found->view->post(envelope);
    });
  }
  void open_externally(const std::string& url) override {
    if (auto opened = platform::open_url(url); !opened)
      std::fprintf(stderr, "vidlark: could not open %s: %s\n", url.c_str(),
                   opened.error().message().c_str());
  }
  void page_failed(const std::string&, HRESULT error) override { fail(error); }
  void page_process_failed(const std::string& label, COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                           Recovery recovery) override;

  void close_window(const std::string& label) override;
  void show_window(const std::string& label) override;
  void show_notification(const shell_core::Notification& notification) override {
    if (notifier_) notifier_->show(notification);
  }
  // The menu is made anew at each opening; the tooltip stays.
  void retext() override {
    if (tray_) tray_->retext();
  }
  bool tray_shown() const override { return tray_ && tray_->shown(); }

  // TrayPrimitives
  void show_main_window() override { raise_running_window(); }
  void pause_all_downloads() override {
    tasks_.spawn([this] { commands::pause_all_downloads(context_); });
  }
  void ask_before_quitting(size_t unfinished) override {
    if (AppWindow* main_window = find(commands::kMainWindowLabel); main_window && !asking_to_close_)
      ask_before_closing(*main_window,
                         {.kind = shell_core::CloseStep::Ask, .unfinished = unfinished},
                         /*offer_tray=*/false);
  }
  void end_application() override { PostQuitMessage(0); }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK message_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(AppWindow& window, UINT message, WPARAM w, LPARAM l);

  bool register_classes();
  bool create_window(const WindowSpec& spec);
  void place(AppWindow& window);
  void start_environment();
  void environment_ready(HRESULT status, ICoreWebView2Environment* environment);
  void fail(HRESULT error);
  void retry_start();
  void run_queued();
  void broadcast(const std::string& json) {
    for (auto& [label, window] : windows_)
      if (window.view) window.view->post(json);
  }
  void apply_theme();
  void window_destroyed(const std::string& label);
  void raise_running_window();
  void run_tray(shell_core::TrayAction action) {
    shell_core::run_tray_action(action, *this,
                                [this] { return commands::unfinished_downloads(context_); });
  }
  // This start's command line, or a later start's handed over; the page is told when it
  // brings addresses, and the window comes forward on a later start's (its raise message).
  void receive_command_line(const shell_core::HandedOverCommandLine& command_line) {
    const links::Addresses addresses =
        shell_core::addresses_from_command_line(command_line.args, [&](const std::string& name) {
          return shell_core::read_import_file(command_line.directory, name);
        });
    if (!shell_core::hand_over(addresses).deliver) return;
    received_links_.add(addresses);
    events_.emit(kLinksReceivedEvent, Json::object());
  }
  bool user_closes(AppWindow& window);
  // `offer_tray`: the window may hide to the notification-area icon instead. `step` is an
  // Ask or AskAboutSubscriptions step.
  void ask_before_closing(AppWindow& main_window, const shell_core::CloseStep& step,
                          bool offer_tray);
  void close_after_downloads(commands::DownloadsOnExit choice);
  void recreate_browser();
  void log_line(const std::string& message) {
    events_.emit(kDownloadLogEvent, {{"id", "Window"}, {"message", message}, {"level", "error"}});
    std::fprintf(stderr, "vidlark: %s\n", message.c_str());
  }
  void shut_down();
  HBRUSH background_brush(bool dark) {
    HBRUSH& brush = dark ? dark_brush_ : light_brush_;
    if (!brush) brush = CreateSolidBrush(colour_of(page_background(dark)));
    return brush;
  }

  AppWindow* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : &it->second;
  }
  AppWindow* find(HWND window) {
    for (auto& [label, entry] : windows_)
      if (entry.window == window) return &entry;
    return nullptr;
  }
  PageSetup page_setup(const WindowSpec& spec) const;

  ShellOptions options_;
  WebViewRuntime& runtime_;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool queue_scheduled_ = false;
  bridge::EventBatcher events_;
  shell_core::WindowRequests windows_host_;
  TaskRunner tasks_;
  commands::AppContext context_;
  bridge::Bridge bridge_;
  HINSTANCE instance_ = GetModuleHandleW(nullptr);
  HWND messages_ = nullptr;
  std::map<std::string, AppWindow> windows_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::optional<HRESULT> failure_;
  // The first failure of the start, while it is being tried again.
  std::optional<std::chrono::steady_clock::time_point> first_failure_;
  bool retry_scheduled_ = false;
  // A failed process of the runtime that could not be recovered from.
  std::optional<COREWEBVIEW2_PROCESS_FAILED_KIND> given_up_;
  bool browser_recreated_ = false;
  bool recreating_ = false;  // until the new environment answers
  std::unique_ptr<TrayNotifier> notifier_;
  std::unique_ptr<TrayIcon> tray_;
  shell_core::ReceivedLinks received_links_;
  bool asking_to_close_ = false;
  HWND close_question_ = nullptr;
  bool dark_ = false;
  bool ended_ = false;
  HICON tray_icon_ = nullptr;
  HBRUSH light_brush_ = nullptr;
  HBRUSH dark_brush_ = nullptr;
};

bool Shell::register_classes() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &Shell::window_procedure;
  window_class.hInstance = instance_;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), 0));
  // The notification area draws its icons at the small size of the system's DPI (24 px at
  // 150 %), not at the 96-DPI size the class icon above is loaded at; the icon file has
  // each of those sizes.
  const unsigned system_dpi = GetDpiForSystem();
  tray_icon_ = static_cast<HICON>(LoadImageW(
      instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetricsForDpi(SM_CXSMICON, system_dpi),
      GetSystemMetricsForDpi(SM_CYSMICON, system_dpi), LR_DEFAULTCOLOR));
  if (!tray_icon_) tray_icon_ = window_class.hIconSm;
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window_class)) return false;

  WNDCLASSEXW message_class{};
  message_class.cbSize = sizeof(message_class);
  message_class.lpfnWndProc = &Shell::message_procedure;
  message_class.hInstance = instance_;
  message_class.lpszClassName = kMessageWindowClass;
  if (!RegisterClassExW(&message_class)) return false;
  messages_ = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              instance_, this);
  if (messages_) {
    notifier_ = std::make_unique<TrayNotifier>(messages_, kNotificationCallback, tray_icon_);
    tray_ = std::make_unique<TrayIcon>(messages_, kTrayCallback, tray_icon_);
  }
  return messages_ != nullptr;
}

bool Shell::create_window(const WindowSpec& spec) {
  // Clipping its children: the window paints its background (WM_ERASEBKGND) only where the
  // web view does not cover it, so a resize never paints over the page.
  const DWORD style =
      WS_CLIPCHILDREN |
      (spec.decorated ? (spec.resizable ? WS_OVERLAPPEDWINDOW
                                        : WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME & ~WS_MAXIMIZEBOX)
                      : WS_POPUP);
  const DWORD extended = spec.keep_above ? WS_EX_TOPMOST : 0;
  const std::string label(spec.label);
  AppWindow& entry = windows_[label];
  entry.spec = &spec;
  // Made at its final size at once: a later resize of a window not yet shown can lose a race
  // with the display server's answer to the first size (seen under Wine).
  const Bounds bounds = initial_bounds(spec, style, extended);
  entry.window =
      CreateWindowExW(extended, kWindowClass, widen(spec.title).c_str(), style, bounds.x, bounds.y,
                      bounds.width, bounds.height, nullptr, nullptr, instance_, this);
  if (!entry.window) {
    windows_.erase(label);
    return false;
  }
  if (GetDpiForWindow(entry.window) != bounds.dpi) place(entry);
  if (spec.decorated) set_dark_title_bar(entry.window, dark_);
  // The start at login shows nothing while the icon can bring the windows back.
  if (spec.visible && !windows_host_.hidden_start()) {
    ShowWindow(entry.window, SW_SHOW);
    SetForegroundWindow(entry.window);
  }
  return true;
}

// Sizes again a window whose DPI is not the one it was made for: logical pixels of the inner
// area at the window's own DPI; a centred window goes in the middle of the monitor under the
// cursor, moved onto it first so it takes that monitor's DPI (WM_DPICHANGED) before it is
// sized.
void Shell::place(AppWindow& entry) {
  const WindowSpec& spec = *entry.spec;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (spec.centred) {
    POINT cursor{};
    GetCursorPos(&cursor);
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
    SetWindowPos(entry.window, nullptr, monitor.rcWork.left, monitor.rcWork.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const unsigned dpi = GetDpiForWindow(entry.window);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(entry.window, GWL_STYLE));
  const DWORD extended = static_cast<DWORD>(GetWindowLongPtrW(entry.window, GWL_EXSTYLE));
  RECT outer{0, 0, scaled(spec.width, dpi), scaled(spec.height, dpi)};
  AdjustWindowRectExForDpi(&outer, style, FALSE, extended, dpi);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  if (spec.centred) {
    const RECT target = centred_in(monitor.rcWork, width, height);
    SetWindowPos(entry.window, nullptr, target.left, target.top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(entry.window, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

PageSetup Shell::page_setup(const WindowSpec& spec) const {
  PageSetup setup;
  setup.assets = options_.assets;
  setup.origin = bridge::kVirtualHostOrigin;
  setup.page = bridge::page_address(spec, shell_core::language_tag(shell_core::current_language()));
  setup.script = widen(kBridgePageScript);
  if (!options_.probe_script.empty()) setup.script += L"\n" + widen(options_.probe_script);
#ifdef NDEBUG
  setup.developer_tools = false;
#else
  setup.developer_tools = true;
#endif
  setup.background = page_background(dark_);
  return setup;
}

void Shell::start_environment() {
  auto completed = EnvironmentCompleted::make(
      [this](HRESULT status, ICoreWebView2Environment* environment) -> HRESULT {
        environment_ready(status, environment);
        return S_OK;
      });
  const HRESULT started = runtime_.create_environment(browser_folder_override(),
                                                      web_view_data_folder(), completed.get());
  if (FAILED(started)) fail(started);
}

void Shell::environment_ready(HRESULT status, ICoreWebView2Environment* environment) {
  if (ended_) return;
  if (recreating_ && (FAILED(status) || !environment)) {
    given_up_ = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    PostMessageW(messages_, WM_NULL, 0, 0);
    return;
  }
  recreating_ = false;
  if (FAILED(status) || !environment) {
    fail(FAILED(status) ? status : E_FAIL);
    return;
  }
  environment_ = environment;
  for (auto& [label, entry] : windows_) {
    entry.view = std::make_unique<PageView>(label, page_setup(*entry.spec), *this);
    RECT client{};
    GetClientRect(entry.window, &client);
    if (HRESULT created = entry.view->create(environment_.get(), entry.window, client);
        FAILED(created)) {
      fail(created);
      return;
    }
  }
}

// A start that cannot make its environment or a view: tried again a moment later for a few
// seconds (start_failure.hpp), else the windows go and a box says why. Not through WM_QUIT:
// a quit message still queued would end the box at once.
void Shell::fail(HRESULT error) {
  if (failure_ || retry_scheduled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!first_failure_) first_failure_ = now;
  if (start_failure(error, now - *first_failure_) == StartFailure::TryAgain) {
    std::fprintf(stderr, "vidlark: the web view could not start (%s), trying again\n",
                 narrow(error_code_text(error)).c_str());
    retry_scheduled_ = true;
    SetTimer(messages_, kStartRetryTimer, static_cast<UINT>(kStartRetryPause.count()), nullptr);
    return;
  }
  failure_ = error;
  PostMessageW(messages_, WM_NULL, 0, 0);
}

void Shell::retry_start() {
  KillTimer(messages_, kStartRetryTimer);
  retry_scheduled_ = false;
  if (ended_ || failure_) return;
  for (auto& [label, entry] : windows_) {
    if (entry.view) entry.view->close();
    entry.view.reset();
  }
  environment_.reset();
  start_environment();
}

void Shell::run_queued() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue_mutex_);
    batch.swap(queue_);
    queue_scheduled_ = false;
  }
  for (auto& work : batch) work();
}

void Shell::close_window(const std::string& label) {
  AppWindow* found = find(label);
  if (!found) return;
  // The hand-over: destroying the splash while it is the foreground window would hand
  // activation to another program, and the foreground lock could then keep the main window
  // behind it. The main window comes up and takes activation first.
  // A start at login hands over to a hidden main window: nothing comes forward.
  if (label == commands::kSplashWindowLabel && !windows_host_.hidden_start()) {
    if (AppWindow* main_window = find(commands::kMainWindowLabel);
        main_window && !IsWindowVisible(main_window->window))
      show_window(commands::kMainWindowLabel);
  }
  found->closing_by_request = true;
  DestroyWindow(found->window);
}

void Shell::show_window(const std::string& label) {
  if (AppWindow* found = find(label)) {
    ShowWindow(found->window, IsIconic(found->window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(found->window);
  }
}

void Shell::window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  if (it->second.view) it->second.view->close();
  windows_.erase(it);
  if (shell_core::ends_application(label, !windows_.empty())) PostQuitMessage(0);
}

// The main window once it shows; before the hand-over the splash; after a failed start the
// message box.
void Shell::raise_running_window() {
  windows_host_.window_asked_for();
  AppWindow* main_window = find(commands::kMainWindowLabel);
  // Hidden to the notification-area icon: shown again, once the splash has gone.
  if (main_window && !find(commands::kSplashWindowLabel) && !IsWindowVisible(main_window->window))
    ShowWindow(main_window->window, SW_SHOW);
  AppWindow* target = main_window && IsWindowVisible(main_window->window)
                          ? main_window
                          : find(commands::kSplashWindowLabel);
  if (!target) {
    raise_thread_dialog();
    return;
  }
  // The splash of a start at login was never shown.
  if (!IsWindowVisible(target->window)) ShowWindow(target->window, SW_SHOW);
  if (IsIconic(target->window)) ShowWindow(target->window, SW_RESTORE);
  SetForegroundWindow(target->window);
}

void Shell::apply_theme() {
  dark_ = dark_theme_from(read_apps_use_light_theme());
  for (auto& [label, entry] : windows_) {
    if (entry.spec->decorated) set_dark_title_bar(entry.window, dark_);
    if (entry.view) entry.view->set_theme(dark_, page_background(dark_));
    InvalidateRect(entry.window, nullptr, TRUE);
  }
}

LRESULT CALLBACK Shell::message_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* shell = reinterpret_cast<Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (shell && message == kRunQueued) {
    shell->run_queued();
    return 0;
  }
  if (shell && message == WM_TIMER && w == kStartRetryTimer) {
    shell->retry_start();
    return 0;
  }
  if (shell && message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
    if (data->dwData != kCommandLineData || data->cbData > shell_core::kMaxHandedOverBytes)
      return FALSE;
    const auto command_line = shell_core::decode_command_line(
        std::string_view(static_cast<const char*>(data->lpData), data->cbData));
    if (!command_line) return FALSE;
    shell->receive_command_line(*command_line);
    return TRUE;
  }
  if (shell && message == kRaiseMessage) {
    shell->raise_running_window();
    return 0;
  }
  if (shell && message == kTrayCallback) {
    if (shell->tray_)
      if (const auto action = shell->tray_->handle(w, l)) shell->run_tray(*action);
    return 0;
  }
  if (shell && message == WM_COMMAND) {
    if (const auto action = tray_command(w)) {
      shell->run_tray(*action);
      return 0;
    }
  }
  if (shell && message == kNotificationCallback) {
    if (shell->notifier_)
      if (const auto screen = shell->notifier_->handle(w, l))
        shell->windows_host_.notification_activated(*screen);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

LRESULT CALLBACK Shell::window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* shell = reinterpret_cast<Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  AppWindow* entry = shell ? shell->find(window) : nullptr;
  if (!entry) return DefWindowProcW(window, message, w, l);
  return shell->handle(*entry, message, w, l);
}

LRESULT Shell::handle(AppWindow& entry, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SIZE:
      if (entry.view) {
        RECT client{};
        GetClientRect(entry.window, &client);
        entry.view->set_bounds(client);
        entry.view->set_visible(w != SIZE_MINIMIZED);
      }
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(entry.window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_GETMINMAXINFO: {
      const Size minimum = minimum_size(*entry.spec);
      if (minimum.width > 0 && minimum.height > 0) {
        const unsigned dpi = GetDpiForWindow(entry.window);
        RECT outer{0, 0, scaled(minimum.width, dpi), scaled(minimum.height, dpi)};
        AdjustWindowRectExForDpi(
            &outer, static_cast<DWORD>(GetWindowLongPtrW(entry.window, GWL_STYLE)), FALSE,
            static_cast<DWORD>(GetWindowLongPtrW(entry.window, GWL_EXSTYLE)), dpi);
        auto* info = reinterpret_cast<MINMAXINFO*>(l);
        info->ptMinTrackSize = POINT{outer.right - outer.left, outer.bottom - outer.top};
      }
      return 0;
    }
    case WM_ERASEBKGND: {
      // The page's own colour until the web view paints, as the other shell does.
      RECT client{};
      GetClientRect(entry.window, &client);
      FillRect(reinterpret_cast<HDC>(w), &client, background_brush(dark_));
      return 1;
    }
    case WM_SETFOCUS:
      if (entry.view) entry.view->focus();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE && entry.view) entry.view->focus_left();
      return DefWindowProcW(entry.window, message, w, l);
    case WM_MOVE:
    case WM_MOVING:
      if (entry.view) entry.view->parent_moved();
      return DefWindowProcW(entry.window, message, w, l);
    case WM_SETTINGCHANGE:
      if (is_theme_change(reinterpret_cast<const wchar_t*>(l))) apply_theme();
      return 0;
    case WM_CLOSE:
      if (user_closes(entry)) return 0;
      DestroyWindow(entry.window);
      return 0;
    case WM_DESTROY: {
      const std::string label(entry.spec->label);
      window_destroyed(label);
      return 0;
    }
    default:
      return DefWindowProcW(entry.window, message, w, l);
  }
}

// True keeps the window: the application ends without it (the splash), or a question is
// open instead.
bool Shell::user_closes(AppWindow& window) {
  if (window.closing_by_request) return false;
  const shell_core::CloseStep step = shell_core::user_close_step(
      window.spec->label, asking_to_close_,
      [this] { return commands::unfinished_downloads(context_); },
      [this] { return commands::subscriptions_checked_in_background(context_); }, tray_shown());
  switch (step.kind) {
    case shell_core::CloseStep::Close:
      return false;
    case shell_core::CloseStep::EndApplication:
      PostQuitMessage(0);
      return true;
    case shell_core::CloseStep::Ask:
    case shell_core::CloseStep::AskAboutSubscriptions:
      ask_before_closing(window, step, /*offer_tray=*/true);
      return true;
    case shell_core::CloseStep::BringQuestionForward:
      if (close_question_) SetForegroundWindow(close_question_);
      return true;
  }
  return false;
}

void Shell::ask_before_closing(AppWindow& main_window, const shell_core::CloseStep& step,
                               bool offer_tray) {
  const bool tray = offer_tray && tray_shown();
  shell_core::CloseAnswer answer = shell_core::CloseAnswer::Cancel;
  if (const auto remembered =
          shell_core::remembered_close_answer(shell_core::stored_close_action(), tray)) {
    answer = *remembered;
  } else {
    asking_to_close_ = true;
    bool remember = false;
    answer = ask_close_question(main_window.window, shell_core::close_question_for(step, tray),
                                &close_question_, &remember);
    asking_to_close_ = false;
    if (remember && shell_core::close_action_for(answer)) {
      if (auto kept = shell_core::remember_close_answer(answer); !kept)
        log_line(
            shell_core::texts::text("close.notRemembered", {{"reason", kept.error().message()}}));
      else
        // A page holding the settings must not save the old answer back.
        events_.emit(kSettingsChangedEvent, Json::object());
    }
  }
  if (shell_core::hides_to_tray(answer)) {
    ShowWindow(main_window.window, SW_HIDE);
    return;
  }
  if (const auto choice = shell_core::close_choice(answer)) close_after_downloads(*choice);
}

// The windows go at once; ending the jobs waits for them to clean up, off the UI thread, and
// the application ends after it.
void Shell::close_after_downloads(commands::DownloadsOnExit choice) {
  for (auto& [label, entry] : windows_) ShowWindow(entry.window, SW_HIDE);
  windows_host_.stop_notifying();
  notifier_.reset();  // no icon stays behind the hidden windows
  tray_.reset();
  tasks_.spawn([this, choice] {
    commands::end_downloads_for_exit(context_, choice);
    post([] { PostQuitMessage(0); });
  });
}

// Called inside the view's handler: what ends views runs in a later turn.
void Shell::page_process_failed(const std::string& label, COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                Recovery recovery) {
  // Every view of a browser that went reports it; the first one's report is acted on.
  if (recreating_) return;
  recovery = browser_recovery(recovery, browser_recreated_);
  if (recovery == Recovery::None) {
    std::fprintf(stderr, "vidlark: %s\n", failure_log_line(label, kind, recovery).c_str());
    return;
  }
  log_line(failure_log_line(label, kind, recovery));
  if (recovery == Recovery::Recreate) {
    browser_recreated_ = recreating_ = true;
    post([this] { recreate_browser(); });
  } else if (recovery == Recovery::GiveUp) {
    given_up_ = kind;
    PostMessageW(messages_, WM_NULL, 0, 0);
  }
}

// The views of a browser that ended are dead: new ones, from a new environment, in the same
// windows, each loading its page again.
void Shell::recreate_browser() {
  if (ended_) return;
  for (auto& [label, entry] : windows_) {
    if (entry.view) entry.view->close();
    entry.view.reset();
  }
  environment_.reset();
  start_environment();
}

Json Shell::window_states() const {
  Json states = Json::array();
  for (const auto& [label, entry] : windows_) {
    RECT client{};
    GetClientRect(entry.window, &client);
    wchar_t title[256] = L"";
    GetWindowTextW(entry.window, title, 256);
    const LONG_PTR style = GetWindowLongPtrW(entry.window, GWL_STYLE);
    states.push_back({{"label", label},
                      {"title", narrow(title)},
                      {"visible", IsWindowVisible(entry.window) != FALSE},
                      {"width", client.right - client.left},
                      {"height", client.bottom - client.top},
                      {"decorated", (style & WS_CAPTION) == WS_CAPTION},
                      {"resizable", (style & WS_THICKFRAME) != 0}});
  }
  return states;
}

// The dialog is modal, so it is shown from a turn of its own rather than inside the web
// view's message handler.
void Shell::pick_folder(const std::string& window, const bridge::PickFolder& request,
                        commands::Reply reply) {
  post([this, window, start = request.default_path, reply = std::move(reply)] {
    AppWindow* owner = find(window);
    reply(pick_folder_dialog(owner ? owner->window : nullptr, start));
  });
}

void Shell::pick_file(const std::string& window, const bridge::PickFile& request,
                      commands::Reply reply) {
  post([this, window, start = request.default_path, reply = std::move(reply)] {
    AppWindow* owner = find(window);
    reply(pick_file_dialog(owner ? owner->window : nullptr, start));
  });
}

commands::Answer Shell::open_url(const bridge::OpenUrl& request) {
  if (auto opened = platform::open_url(request.url); !opened)
    return commands::error_text(opened.error());
  return Json(nullptr);
}

// Moving the frameless splash by its page: the press the page reports becomes a press on
// a caption, posted so the move runs outside the web view's handler.
commands::Answer Shell::start_drag(const std::string& window) {
  if (AppWindow* found = find(window)) {
    ReleaseCapture();
    PostMessageW(found->window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  }
  return Json(nullptr);
}

void Shell::shut_down() {
  ended_ = true;
  notifier_.reset();
  tray_.reset();
  // Controllers close before the environment goes.
  for (auto& [label, entry] : windows_) {
    if (entry.view) entry.view->close();
  }
  environment_.reset();
  for (auto& [label, entry] : windows_) {
    SetWindowLongPtrW(entry.window, GWLP_USERDATA, 0);
    DestroyWindow(entry.window);
  }
  windows_.clear();
}

int Shell::run() {
  if (!register_classes()) {
    std::fputs("vidlark: cannot create the windows\n", stderr);
    return 1;
  }
  dark_ = dark_theme_from(read_apps_use_light_theme());
  if (shell_core::hidden_start(options_.arguments) && tray_shown()) windows_host_.start_hidden();
  for (const auto& spec : bridge::app_windows()) {
    if (!create_window(spec)) {
      std::fputs("vidlark: cannot create the windows\n", stderr);
      return 1;
    }
  }
  receive_command_line({.args = options_.arguments, .directory = current_directory()});
  start_environment();
  if (!failure_ && options_.on_started) options_.on_started(*this);

  MSG message;
  while (!failure_ && !given_up_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  shut_down();
  if (given_up_) {
    const std::wstring close = widen(shell_core::texts::text("buttons.close"));
    const MessageButton buttons[] = {{kCloseButton, close.c_str()}};
    show_error(widen(give_up_text(*given_up_)), buttons);
    commands::end_downloads_for_exit(context_, commands::DownloadsOnExit::Keep);
    return 1;
  }
  if (failure_) {
    if (start_failure(*failure_, {}) == StartFailure::RuntimeMissing)
      show_runtime_missing(*failure_);
    else
      show_start_failure(*failure_);
    return 1;
  }
  return 0;
}

}  // namespace

int run_shell_with(ShellOptions options, WebViewRuntime& runtime) {
  // Taken before anything else, so two starts never both look for the runtime or work on the
  // same tool files.
  SingleInstance instance;
  // A start at login that finds the application running has nothing to show or hand over.
  if (!instance.first() && shell_core::hidden_start(options.arguments)) return 0;
  if (!instance.first()) {
    instance.hand_over_to_first(shell_core::encode_command_line(
        {.args = options.arguments, .directory = current_directory()}));
    return 0;
  }
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int status = 1;
  {
    std::wstring version;
    if (HRESULT found = runtime.available_version(browser_folder_override(), version);
        FAILED(found)) {
      instance.serve_raise_requests();
      show_runtime_missing(found);
    } else {
      // Lives until the process ends: tasks still running when the windows close keep their
      // reference to the context.
      auto* shell = new Shell(std::move(options), runtime);
      status = shell->run();
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}

}  // namespace vidlark::shell::win32

#pragma once

// One window's web view: everything the shell says to and hears from WebView2 for it. It
// holds the runtime only through the interfaces, so tests drive it with fake objects that
// record the calls and fire the registered handlers. UI thread only.

#include <memory>
#include <string>
#include <string_view>

#include "bridge/assets.hpp"
#include "shell/win32/com.hpp"
#include "shell/win32/process_failure.hpp"

namespace vidlark::shell::win32 {

struct PageSetup {
  bridge::AssetTable assets;
  std::string_view origin;  // where the pages are served from (bridge/navigation.hpp)
  std::string page;         // the window's page, a path of `origin`
  std::wstring script;      // run at every document's creation, before the page's scripts
  bool developer_tools = false;
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
};

// What a page view reports to its shell, on the UI thread.
class PageEvents {
 public:
  virtual ~PageEvents() = default;
  // A message the page posted; `source` is the address of the document that posted it.
  virtual void page_message(const std::string& label, std::string_view source,
                            std::string message) = 0;
  // A link the user sent to another window, which the navigation rule gives the system.
  virtual void open_externally(const std::string& url) = 0;
  // The web view could not be made.
  virtual void page_failed(const std::string& label, HRESULT error) = 0;
  // A process of the runtime failed under the view. A reload the view has done already;
  // the other recoveries are the shell's, which must not end the view inside this call.
  virtual void page_process_failed(const std::string& label, COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                   Recovery recovery) = 0;
};

class PageView {
 public:
  PageView(std::string label, PageSetup setup, PageEvents& events);
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;
  ~PageView();

  // Asks `environment` for this window's controller; the page loads once it exists.
  HRESULT create(ICoreWebView2Environment* environment, HWND parent, const RECT& bounds);

  const std::string& label() const { return label_; }
  bool ready() const { return static_cast<bool>(webview_); }
  // A JSON text for the page's message listener; dropped before the page exists.
  void post(const std::string& json);
  // For instrumented hosts: a script evaluated in the page.
  void run_script(const std::string& script);
  void set_bounds(const RECT& bounds);
  void set_visible(bool visible);
  void set_theme(bool dark, COREWEBVIEW2_COLOR background);
  // Keyboard focus into the page, at once or as soon as the controller exists: the host
  // window has just been activated. focus_left: it was deactivated, so a controller made
  // later takes no focus (that would activate the window again).
  void focus();
  void focus_left() { focus_wanted_ = false; }
  // The host window moved: the runtime places its own pop-ups (input candidates, tooltips)
  // from this.
  void parent_moved();
  // Removes every handler and closes the controller; later calls do nothing.
  void close();

 private:
  HRESULT attach(HRESULT status, ICoreWebView2Controller* controller);
  void apply_settings();
  HRESULT add_handlers();
  HRESULT script_added(HRESULT status);
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void apply_color_scheme();

  std::string label_;
  PageSetup setup_;
  PageEvents& events_;
  // Handlers reach the view through this; it is cleared when the view goes, so a handler
  // the runtime calls late finds nothing.
  std::shared_ptr<PageView*> self_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  EventRegistrationToken message_token_{};
  EventRegistrationToken resource_token_{};
  EventRegistrationToken navigation_token_{};
  EventRegistrationToken new_window_token_{};
  EventRegistrationToken process_failed_token_{};
  RECT bounds_{};
  bool visible_ = true;
  bool dark_ = false;
  bool closed_ = false;
  bool focus_wanted_ = false;  // the window was activated before the controller existed
  bool reloaded_ = false;      // once after a failed process (process_failure.hpp)
};

}  // namespace vidlark::shell::win32

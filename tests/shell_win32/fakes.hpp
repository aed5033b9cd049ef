#pragma once

// Stand-ins for the WebView2 runtime's objects: an environment, its controllers and their web
// views, which record what the shell asks of them and fire the handlers it registered, as the
// runtime would. Every fake counts itself, so a test can see that all were released.

#include <shlwapi.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/wide.hpp"
#include "shell/win32/com.hpp"
#include "shell_win32/stubs.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace vidlark::shell::win32::testing {

// Runs `work` in a later turn of this thread's message loop, as the runtime answers its
// asynchronous calls: through a message-only window of the fakes' own.
inline void later(std::function<void()> work) {
  static const HWND window = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
      if (message != WM_APP) return DefWindowProcW(hwnd, message, w, l);
      std::unique_ptr<std::function<void()>> posted(reinterpret_cast<std::function<void()>*>(l));
      (*posted)();
      return 0;
    };
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VidlarkFakeRuntimeLater";
    RegisterClassW(&window_class);
    return CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
  }();
  auto* posted = new std::function<void()>(std::move(work));
  PostMessageW(window, WM_APP, 0, reinterpret_cast<LPARAM>(posted));
}

// Handles every message waiting on this thread: the turns of the loop `later` posts to.
inline void turn_message_loop() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Turns the loop until `done`, waiting for the next message in between: under a loaded Wine
// the loop right after a post has been seen to find the posted message not yet there.
inline bool turn_message_loop_until(const std::function<bool()>& done) {
  for (int waits = 0; waits < 100; ++waits) {
    turn_message_loop();
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return done();
}

// Fakes alive in this process.
inline std::atomic<int>& live_fakes() {
  static std::atomic<int> count{0};
  return count;
}

inline LPWSTR co_string(const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

inline std::wstring wide(const std::string& text) {
  return platform::windows::widen(text);
}

// Reference counting and QueryInterface over the stub of the fake's most derived interface.
template <class Stub>
class Fake : public Stub {
 public:
  Fake() { ++live_fakes(); }
  virtual ~Fake() { --live_fakes(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || accepts(id)) {
      *object = static_cast<Stub*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual bool accepts(REFIID id) const = 0;

 private:
  std::atomic<ULONG> references_{1};
};

class FakeSettings : public Fake<StubCoreWebView2Settings3> {
 public:
  std::map<std::string, bool> values;

  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override {
    return set("web messages", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return set("status bar", v); }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override {
    return set("host objects", v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    return set("context menus", v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return set("dev tools", v); }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return set("zoom", v); }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL v) override {
    return set("accelerator keys", v);
  }

 private:
  HRESULT set(const char* name, BOOL value) {
    values[name] = value != FALSE;
    return S_OK;
  }
  bool accepts(REFIID id) const override {
    return IsEqualIID(id, IID_ICoreWebView2Settings) ||
           IsEqualIID(id, IID_ICoreWebView2Settings2) || IsEqualIID(id, IID_ICoreWebView2Settings3);
  }
};

class FakeMessageArgs : public Fake<StubCoreWebView2WebMessageReceivedEventArgs> {
 public:
  FakeMessageArgs(std::wstring source, std::wstring text, bool is_string)
      : source_(std::move(source)), text_(std::move(text)), is_string_(is_string) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    *value = co_string(text_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    *value = nullptr;
    if (!is_string_) return E_INVALIDARG;
    *value = co_string(text_);
    return S_OK;
  }

 private:
  bool accepts(REFIID id) const override {
    return IsEqualIID(id, IID_ICoreWebView2WebMessageReceivedEventArgs);
  }
  std::wstring source_, text_;
  bool is_string_;
};

class FakeRequest : public Fake<StubCoreWebView2WebResourceRequest> {
 public:
  explicit FakeRequest(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }

 private:
  bool accepts(REFIID id) const override {
    return IsEqualIID(id, IID_ICoreWebView2WebResourceRequest);
  }
  std::wstring uri_;
};

// What the environment made of the shell's answer to one request.
class FakeResponse : public Fake<StubCoreWebView2WebResourceResponse> {
 public:
  std::string body;
  int status = 0;
  std::string headers;

 private:
  bool accepts(REFIID id) const override {
    return IsEqualIID(id, IID_ICoreWebView2WebResourceResponse);
  }
};

class FakeResourceArgs : public Fake<StubCoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit FakeResourceArgs(std::wstring uri)
      : request_(ComPtr<FakeRequest>::adopt(new FakeRequest(std::move(uri)))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    request_->AddRef();
    *request = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = static_cast<FakeResponse*>(response);
    return S_OK;
  }
  ComPtr<FakeResponse> response_;

 private:
  bool accepts(REFIID id) const override {
    return IsEqualIID(id, IID_ICoreWebView2WebResourceRequestedEventArgs);
  }
  ComPtr<FakeRequest> request_;
};

class FakeNavigationArgs : public Fake<StubCoreWebView2NavigationStartingEventArgs> {
 public:
  explicit FakeNavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancelled = cancel != FALSE;
    return S_OK;
  }
  bool cancelled = false;

 private:
  bool accepts(REFIID id) const override {
    return IsEqualIID(id, IID_ICoreWebView2NavigationStartingEventArgs);
  }
  std::wstring uri_;
};

class FakeNewWindowArgs : public Fake<StubCoreWebView2NewWindowRequestedEventArgs> {
 public:
  FakeNewWindowArgs(std::wstring uri, bool by_user) : uri_(std::move(uri)), by_user_(by_user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = by_user_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  bool handled = false;

 private:
  bool accepts(REFIID id) const override {
    return IsEqualIID(id, IID_ICoreWebView2NewWindowRequestedEventArgs);
  }
  std::wstring uri_;
  bool by_user_;
};

class FakeProcessFailedArgs : public Fake<StubCoreWebView2ProcessFailedEventArgs> {
 public:
  explicit FakeProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  bool accepts(REFIID id) const override {
    return IsEqualIID(id, IID_ICoreWebView2ProcessFailedEventArgs);
  }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class FakeWebView : public Fake<StubCoreWebView2> {
 public:
  FakeWebView() : settings(ComPtr<FakeSettings>::adopt(new FakeSettings)) {}

  ComPtr<FakeSettings> settings;
  std::vector<std::wstring> navigated;
  std::vector<std::wstring> document_scripts;
  std::vector<std::wstring> filters;
  std::vector<std::string> posted;  // PostWebMessageAsJson, as UTF-8
  std::wstring source;              // the document shown, once Navigate was called
  int reloads = 0;
  // Handler registrations asked for; the one numbered failing_registration (from 1) fails.
  int registrations = 0;
  int failing_registration = 0;

  // How many handlers the shell left registered.
  size_t registered() const {
    return static_cast<size_t>(message_ ? 1 : 0) + (resource_ ? 1 : 0) + (navigation_ ? 1 : 0) +
           (new_window_ ? 1 : 0) + (process_failed_ ? 1 : 0);
  }

  // A process under the view fails, as the runtime reports it.
  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    if (!process_failed_) return;
    auto args = ComPtr<FakeProcessFailedArgs>::adopt(new FakeProcessFailedArgs(kind));
    process_failed_->Invoke(this, args.get());
  }

  // The page posts a message; `source_page` empty means the document shown.
  void post_from_page(const std::string& text, const std::wstring& source_page = {},
                      bool is_string = true) {
    if (!message_) return;
    auto args = ComPtr<FakeMessageArgs>::adopt(
        new FakeMessageArgs(source_page.empty() ? source : source_page, wide(text), is_string));
    message_->Invoke(this, args.get());
  }
  ComPtr<FakeResponse> request(const std::string& uri) {
    if (!resource_) return {};
    auto args = ComPtr<FakeResourceArgs>::adopt(new FakeResourceArgs(wide(uri)));
    resource_->Invoke(this, args.get());
    return args->response_;
  }
  // True when the shell let the navigation go on.
  bool navigate_by_page(const std::string& uri) {
    auto args = ComPtr<FakeNavigationArgs>::adopt(new FakeNavigationArgs(wide(uri)));
    if (navigation_) navigation_->Invoke(this, args.get());
    return !args->cancelled;
  }
  // True when the shell handled it (no window of the runtime's own).
  bool ask_new_window(const std::string& uri, bool by_user) {
    auto args = ComPtr<FakeNewWindowArgs>::adopt(new FakeNewWindowArgs(wide(uri), by_user));
    if (new_window_) new_window_->Invoke(this, args.get());
    return args->handled;
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    settings->AddRef();
    *out = settings.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = co_string(source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigated.emplace_back(uri);
    source = uri;
    return S_OK;
  }
  // The script counts for documents created from now on, which the runtime confirms in a
  // later turn of the message loop.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* completed) override {
    document_scripts.emplace_back(script);
    if (completed) {
      later([handler = ComPtr(completed), status = script_failure] {
        handler->Invoke(status, SUCCEEDED(status) ? L"script-1" : nullptr);
      });
    }
    return S_OK;
  }
  HRESULT script_failure = S_OK;  // the registration's answer
  // A script the shell evaluates reads here as a message the page then posts, so an
  // instrumented host can make the page invoke commands.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override {
    post_from_page(platform::windows::narrow(script));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++reloads;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    posted.push_back(platform::windows::narrow(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    filters.emplace_back(uri);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return add(message_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    return remove(message_, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* token) override {
    return add(resource_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
    return remove(resource_, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return add(navigation_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    return remove(navigation_, token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return add(new_window_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    return remove(new_window_, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override {
    return add(process_failed_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    return remove(process_failed_, token);
  }

 private:
  template <class Handler>
  struct Registered {
    ComPtr<Handler> handler;
    INT64 token = 0;
    explicit operator bool() const { return static_cast<bool>(handler); }
    Handler* operator->() const { return handler.get(); }
  };
  template <class Handler>
  HRESULT add(Registered<Handler>& slot, Handler* handler, EventRegistrationToken* token) {
    ++registrations;
    if (registrations == failing_registration) return E_OUTOFMEMORY;
    slot.handler = handler;
    slot.token = ++next_token_;
    token->value = slot.token;
    return S_OK;
  }
  template <class Handler>
  HRESULT remove(Registered<Handler>& slot, EventRegistrationToken token) {
    if (!slot || token.value != slot.token) return E_INVALIDARG;
    slot.handler.reset();
    return S_OK;
  }
  bool accepts(REFIID id) const override { return IsEqualIID(id, IID_ICoreWebView2); }

  Registered<ICoreWebView2WebMessageReceivedEventHandler> message_;
  Registered<ICoreWebView2WebResourceRequestedEventHandler> resource_;
  Registered<ICoreWebView2NavigationStartingEventHandler> navigation_;
  Registered<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  Registered<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  INT64 next_token_ = 0;
};

class FakeController : public Fake<StubCoreWebView2Controller2> {
 public:
  explicit FakeController(HWND parent_window)
      : parent(parent_window), webview(ComPtr<FakeWebView>::adopt(new FakeWebView)) {
    wchar_t title[256] = L"";
    if (parent) GetWindowTextW(parent, title, 256);
    parent_title = title;
  }

  HWND parent;
  std::wstring parent_title;  // as it was when the controller was made
  ComPtr<FakeWebView> webview;
  RECT bounds{};
  bool visible = false;
  bool closed = false;
  COREWEBVIEW2_COLOR background{};

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (closed || !webview) return E_FAIL;
    webview->AddRef();
    *out = webview.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    visible = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    background = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++parent_moves;
    return S_OK;
  }
  int focus_moves = 0;
  int parent_moves = 0;
  // As the runtime does, a closed controller lets go of its web view.
  HRESULT STDMETHODCALLTYPE Close() override {
    if (closed) return E_UNEXPECTED;  // a second Close is a fault of the shell's
    closed = true;
    return S_OK;
  }

 private:
  bool accepts(REFIID id) const override {
    return IsEqualIID(id, IID_ICoreWebView2Controller) ||
           IsEqualIID(id, IID_ICoreWebView2Controller2);
  }
};

class FakeEnvironment : public Fake<StubCoreWebView2Environment> {
 public:
  // Controllers made so far, in order; held by the environment as the runtime holds them.
  std::vector<ComPtr<FakeController>> controllers;
  // When set, controllers are only made by finish_pending(), later, as on a slow runtime.
  bool deferred = false;
  HRESULT controller_failure = S_OK;
  // Given to each web view made from now on (FakeWebView).
  HRESULT script_failure = S_OK;
  int failing_registration = 0;

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    pending_.emplace_back(
        parent, ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler));
    if (!deferred) finish_pending();
    return S_OK;
  }
  void finish_pending() {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [parent, handler] : pending) {
      if (FAILED(controller_failure)) {
        handler->Invoke(controller_failure, nullptr);
        continue;
      }
      auto controller = ComPtr<FakeController>::adopt(new FakeController(parent));
      controller->webview->script_failure = script_failure;
      controller->webview->failing_registration = failing_registration;
      controllers.push_back(controller);
      handler->Invoke(S_OK, controller.get());
    }
  }

  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override {
    auto* response = new FakeResponse;
    response->status = status;
    response->headers = platform::windows::narrow(headers ? headers : L"");
    if (content) {
      char buffer[4096];
      ULONG got = 0;
      while (SUCCEEDED(content->Read(buffer, sizeof(buffer), &got)) && got > 0)
        response->body.append(buffer, got);
    }
    *out = response;
    return S_OK;
  }

  // Drops the controllers (and so their views) once the shell is done with them.
  void forget() {
    controllers.clear();
    pending_.clear();
  }

 private:
  bool accepts(REFIID id) const override { return IsEqualIID(id, IID_ICoreWebView2Environment); }
  std::vector<std::pair<HWND, ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>>>
      pending_;
};

}  // namespace vidlark::shell::win32::testing

#pragma GCC diagnostic pop

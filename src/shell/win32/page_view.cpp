#include "shell/win32/page_view.hpp"

#include <shlwapi.h>

#include "bridge/navigation.hpp"

namespace vidlark::shell::win32 {
namespace {

using bridge::NavigationChoice;

// A handler that reaches its view only while the view exists.
template <class Handler, class Function>
auto bound(const std::shared_ptr<PageView*>& self, Function function) {
  return Handler::make([weak = std::weak_ptr<PageView*>(self), function](auto... args) -> HRESULT {
    auto alive = weak.lock();
    if (!alive || !*alive) return S_OK;
    return function(**alive, args...);
  });
}

std::string uri_of(ICoreWebView2WebResourceRequest* request) {
  LPWSTR uri = nullptr;
  if (FAILED(request->get_Uri(&uri))) return {};
  return take_co_string(uri);
}

}  // namespace

PageView::PageView(std::string label, PageSetup setup, PageEvents& events)
    : label_(std::move(label)),
      setup_(std::move(setup)),
      events_(events),
      self_(std::make_shared<PageView*>(this)) {}

PageView::~PageView() {
  close();
  *self_ = nullptr;
}

HRESULT PageView::create(ICoreWebView2Environment* environment, HWND parent, const RECT& bounds) {
  environment_ = environment;
  bounds_ = bounds;
  auto completed = bound<ControllerCompleted>(
      self_, [](PageView& view, HRESULT status, ICoreWebView2Controller* controller) {
        return view.attach(status, controller);
      });
  return environment->CreateCoreWebView2Controller(parent, completed.get());
}

HRESULT PageView::attach(HRESULT status, ICoreWebView2Controller* controller) {
  if (closed_) {
    // The window went while its controller was being made.
    if (controller) controller->Close();
    return S_OK;
  }
  if (FAILED(status) || !controller) {
    events_.page_failed(label_, FAILED(status) ? status : E_FAIL);
    return S_OK;
  }
  controller_ = controller;
  ComPtr<ICoreWebView2> webview;
  if (HRESULT got = controller_->get_CoreWebView2(webview.put()); FAILED(got) || !webview) {
    controller_->Close();
    controller_.reset();
    events_.page_failed(label_, FAILED(got) ? got : E_FAIL);
    return S_OK;
  }
  webview_ = webview;
  apply_settings();
  if (auto painted = query<ICoreWebView2Controller2>(controller_))
    painted->put_DefaultBackgroundColor(setup_.background);
  apply_color_scheme();
  if (HRESULT added = add_handlers(); FAILED(added)) {
    close();
    events_.page_failed(label_, added);
    return S_OK;
  }
  controller_->put_Bounds(bounds_);
  controller_->put_IsVisible(visible_ ? TRUE : FALSE);
  if (focus_wanted_) focus();
  // The script runs in a document only once the runtime has confirmed it: a page navigated
  // to before then could start without its bridge.
  auto added = bound<ScriptAdded>(
      self_, [](PageView& view, HRESULT result, LPCWSTR) { return view.script_added(result); });
  if (HRESULT asked =
          webview_->AddScriptToExecuteOnDocumentCreated(setup_.script.c_str(), added.get());
      FAILED(asked)) {
    close();
    events_.page_failed(label_, asked);
  }
  return S_OK;
}

HRESULT PageView::script_added(HRESULT status) {
  if (closed_ || !webview_) return S_OK;
  if (FAILED(status)) {
    close();
    events_.page_failed(label_, status);
    return S_OK;
  }
  const std::wstring address = platform::windows::widen(std::string(setup_.origin) + setup_.page);
  webview_->Navigate(address.c_str());
  return S_OK;
}

// Release builds leave the user nothing of the browser: no context menu, no developer tools,
// no zoom and none of the browser's own keys (reload, find, print …).
void PageView::apply_settings() {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(webview_->get_Settings(settings.put())) || !settings) return;
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  if (setup_.developer_tools) return;
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  if (auto keys = query<ICoreWebView2Settings3>(settings))
    keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
}

HRESULT PageView::add_handlers() {
  auto message = bound<MessageReceived>(
      self_, [](PageView& view, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return view.on_message(args);
      });
  auto resource = bound<ResourceRequested>(
      self_, [](PageView& view, ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return view.on_resource(args);
      });
  auto navigation = bound<NavigationStarting>(
      self_, [](PageView& view, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return view.on_navigation(args);
      });
  auto new_window = bound<NewWindowRequested>(
      self_, [](PageView& view, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return view.on_new_window(args);
      });
  auto process_failed = bound<ProcessFailed>(
      self_, [](PageView& view, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        return view.on_process_failed(args);
      });
  const std::wstring filter = platform::windows::widen(std::string(setup_.origin) + "/*");
  // One after the other, each only once those before it took: the caller closes the view
  // on a failure, and a registration made after it would be left without its removal.
  const std::function<HRESULT()> steps[] = {
      [&] { return webview_->add_WebMessageReceived(message.get(), &message_token_); },
      [&] { return webview_->add_WebResourceRequested(resource.get(), &resource_token_); },
      [&] {
        return webview_->AddWebResourceRequestedFilter(filter.c_str(),
                                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      },
      [&] { return webview_->add_NavigationStarting(navigation.get(), &navigation_token_); },
      [&] { return webview_->add_NewWindowRequested(new_window.get(), &new_window_token_); },
      [&] { return webview_->add_ProcessFailed(process_failed.get(), &process_failed_token_); },
  };
  for (const auto& step : steps) {
    if (HRESULT done = step(); FAILED(done)) return done;
  }
  return S_OK;
}

HRESULT PageView::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  args->get_Source(&source);
  const std::string page = take_co_string(source);
  // The page's bridge posts text; anything else is handed on as its JSON, which the
  // protocol then refuses with a reason.
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text))) {
    CoTaskMemFree(text);
    text = nullptr;
    if (FAILED(args->get_WebMessageAsJson(&text))) text = nullptr;
  }
  events_.page_message(label_, page, take_co_string(text));
  return S_OK;
}

HRESULT PageView::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return E_FAIL;
  const auto path = bridge::page_path(uri_of(request.get()), setup_.origin);
  const bridge::Asset* asset = path ? bridge::resolve_asset(setup_.assets, *path) : nullptr;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (!asset) {
    environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"Content-Type: text/plain",
                                            response.put());
  } else {
    // A copy the runtime may keep for as long as it reads.
    auto stream =
        ComPtr<IStream>::adopt(SHCreateMemStream(asset->data, static_cast<UINT>(asset->size)));
    if (!stream) return E_OUTOFMEMORY;
    const std::wstring headers = platform::windows::widen(
        "Content-Type: " + std::string(bridge::content_type_for(asset->path)));
    environment_->CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(),
                                            response.put());
  }
  if (!response) return E_FAIL;
  return args->put_Response(response.get());
}

HRESULT PageView::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  const std::string target = take_co_string(uri);
  if (bridge::choose_navigation({.uri = target}, setup_.origin) != NavigationChoice::Load)
    args->put_Cancel(TRUE);
  return S_OK;
}

// WebView2 asks for a new window for links aimed at one ("_blank", a click with Ctrl or
// Shift) and for window.open; it does not say which button, so a user's request counts as
// the primary click. No window is ever made: the request is always handled here.
HRESULT PageView::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  const std::string target = take_co_string(uri);
  BOOL by_user = FALSE;
  args->get_IsUserInitiated(&by_user);
  const auto choice = bridge::choose_navigation(
      {.uri = target, .link_click = by_user != FALSE, .new_window = true, .mouse_button = 1},
      setup_.origin);
  args->put_Handled(TRUE);
  if (choice == NavigationChoice::OpenExternally) events_.open_externally(target);
  return S_OK;
}

// Without this the window stays blank: the runtime shows its own error page for a page
// whose process ended, and nothing at all once the browser is gone.
HRESULT PageView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  const Recovery recovery = page_recovery(kind, reloaded_);
  if (recovery == Recovery::Reload) {
    reloaded_ = true;
    webview_->Reload();
  }
  events_.page_process_failed(label_, kind, recovery);
  return S_OK;
}

void PageView::post(const std::string& json) {
  if (!webview_) return;
  const std::wstring text = platform::windows::widen(json);
  webview_->PostWebMessageAsJson(text.c_str());
}

void PageView::run_script(const std::string& script) {
  if (!webview_) return;
  const std::wstring text = platform::windows::widen(script);
  webview_->ExecuteScript(text.c_str(), nullptr);
}

void PageView::set_bounds(const RECT& bounds) {
  bounds_ = bounds;
  if (controller_) controller_->put_Bounds(bounds);
}

void PageView::set_visible(bool visible) {
  visible_ = visible;
  if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
}

void PageView::focus() {
  focus_wanted_ = true;
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void PageView::parent_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void PageView::set_theme(bool dark, COREWEBVIEW2_COLOR background) {
  dark_ = dark;
  setup_.background = background;
  if (auto painted = query<ICoreWebView2Controller2>(controller_))
    painted->put_DefaultBackgroundColor(background);
  apply_color_scheme();
}

// The pages follow prefers-color-scheme; the profile's preference makes it the theme the
// shell read from the system, so the title bar and the page always agree. Runtimes older
// than the profile interface follow the system by themselves.
void PageView::apply_color_scheme() {
  auto newer = query<ICoreWebView2_13>(webview_);
  if (!newer) return;
  ComPtr<ICoreWebView2Profile> profile;
  if (FAILED(newer->get_Profile(profile.put())) || !profile) return;
  profile->put_PreferredColorScheme(dark_ ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK
                                          : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT);
}

void PageView::close() {
  if (closed_) return;
  closed_ = true;
  if (webview_) {
    webview_->remove_WebMessageReceived(message_token_);
    webview_->remove_WebResourceRequested(resource_token_);
    webview_->remove_NavigationStarting(navigation_token_);
    webview_->remove_NewWindowRequested(new_window_token_);
    webview_->remove_ProcessFailed(process_failed_token_);
  }
  if (controller_) controller_->Close();
  webview_.reset();
  controller_.reset();
  environment_.reset();
}

}  // namespace vidlark::shell::win32

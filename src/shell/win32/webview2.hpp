#pragma once

// The one way the shell includes the WebView2 SDK. MinGW has no __uuidof for the SDK's
// interfaces (their MIDL_INTERFACE carries no uuid there) and no WRL, so interface IDs come
// from the SDK's IID_ constants through iid_of<T>(), and COM objects are written by hand.

#include <windows.h>
// The other Windows headers need windows.h before them.
#include <objbase.h>

#include "WebView2.h"

namespace vidlark::shell::win32 {

template <class Interface>
const IID& iid_of();

#define VIDLARK_WEBVIEW2_IID(Interface)   \
  template <>                             \
  inline const IID& iid_of<Interface>() { \
    return IID_##Interface;               \
  }

VIDLARK_WEBVIEW2_IID(IUnknown)
VIDLARK_WEBVIEW2_IID(ICoreWebView2)
VIDLARK_WEBVIEW2_IID(ICoreWebView2_13)
VIDLARK_WEBVIEW2_IID(ICoreWebView2Controller)
VIDLARK_WEBVIEW2_IID(ICoreWebView2Controller2)
VIDLARK_WEBVIEW2_IID(ICoreWebView2Environment)
VIDLARK_WEBVIEW2_IID(ICoreWebView2Settings)
VIDLARK_WEBVIEW2_IID(ICoreWebView2Settings3)
VIDLARK_WEBVIEW2_IID(ICoreWebView2WebMessageReceivedEventArgs)
VIDLARK_WEBVIEW2_IID(ICoreWebView2WebResourceRequestedEventArgs)
VIDLARK_WEBVIEW2_IID(ICoreWebView2WebResourceRequest)
VIDLARK_WEBVIEW2_IID(ICoreWebView2WebResourceResponse)
VIDLARK_WEBVIEW2_IID(ICoreWebView2NavigationStartingEventArgs)
VIDLARK_WEBVIEW2_IID(ICoreWebView2NewWindowRequestedEventArgs)
VIDLARK_WEBVIEW2_IID(ICoreWebView2HttpResponseHeaders)
VIDLARK_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
VIDLARK_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
VIDLARK_WEBVIEW2_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
VIDLARK_WEBVIEW2_IID(ICoreWebView2WebMessageReceivedEventHandler)
VIDLARK_WEBVIEW2_IID(ICoreWebView2WebResourceRequestedEventHandler)
VIDLARK_WEBVIEW2_IID(ICoreWebView2NavigationStartingEventHandler)
VIDLARK_WEBVIEW2_IID(ICoreWebView2NewWindowRequestedEventHandler)
VIDLARK_WEBVIEW2_IID(ICoreWebView2ProcessFailedEventHandler)

#undef VIDLARK_WEBVIEW2_IID

}  // namespace vidlark::shell::win32

#pragma once

// The little COM the shell needs, by hand: MinGW has no WRL. A counted pointer, a query for
// another interface, handler objects around a function, and the runtime's allocated strings.

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "platform/windows/wide.hpp"
#include "shell/win32/webview2.hpp"

namespace vidlark::shell::win32 {

// Holds one reference; copying adds one, dropping releases it.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(T* pointer) : pointer_(pointer) {  // NOLINT: adopts a new reference's owner by copy
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already owns (a "new" object, an out parameter).
  static ComPtr adopt(T* pointer) {
    ComPtr owned;
    owned.pointer_ = pointer;
    return owned;
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For out parameters: drops what it held and hands out the slot.
  T** put() {
    reset();
    return &pointer_;
  }
  void reset() {
    if (T* old = std::exchange(pointer_, nullptr)) old->Release();
  }

 private:
  T* pointer_ = nullptr;
};

template <class Wanted, class Have>
ComPtr<Wanted> query(const ComPtr<Have>& have) {
  ComPtr<Wanted> wanted;
  if (have) have->QueryInterface(iid_of<Wanted>(), reinterpret_cast<void**>(wanted.put()));
  return wanted;
}

// A string the runtime allocated with CoTaskMemAlloc, as UTF-8; freed here.
inline std::string take_co_string(LPWSTR text) {
  std::string copy = text ? platform::windows::narrow(text) : std::string();
  CoTaskMemFree(text);
  return copy;
}

// COM objects end through their own Release, never through a pointer to an interface, whose
// destructors the SDK leaves non-virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A COM object implementing one handler interface by calling a function: the runtime's
// completion and event handlers are all `Invoke(args…)` on an interface of their own.
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  static ComPtr<Interface> make(Function function) {
    return ComPtr<Interface>::adopt(new Handler(std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, iid_of<IUnknown>()) || IsEqualIID(id, iid_of<Interface>())) {
      *object = static_cast<Interface*>(this);
      AddRef();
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
  // An exception must not unwind into the runtime, which is not C++: it is logged and the
  // call fails.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_ ? function_(args...) : S_OK;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vidlark: a WebView2 handler failed: %s\n", error.what());
    } catch (...) {
      std::fputs("vidlark: a WebView2 handler failed\n", stderr);
    }
    return E_FAIL;
  }

 private:
  explicit Handler(Function function) : function_(std::move(function)) {}
  virtual ~Handler() = default;

  std::atomic<ULONG> references_{1};
  Function function_;
};

#pragma GCC diagnostic pop

using EnvironmentCompleted = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    HRESULT, ICoreWebView2Controller*>;
using ScriptAdded =
    Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>;
using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2WebResourceRequestedEventArgs*>;
using NavigationStarting = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                   ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;
using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                              ICoreWebView2ProcessFailedEventArgs*>;

}  // namespace vidlark::shell::win32

#pragma once

// One instance per user session: a named mutex, taken before anything else. A second start
// asks the first, through its message-only window, to bring its window to the front.

#include <windows.h>

#include "shell/win32/window_messages.hpp"

namespace vidlark::shell::win32 {

inline constexpr const wchar_t* kWindowClass = L"VidlarkWindow";
inline constexpr const wchar_t* kMessageWindowClass = L"VidlarkMessages";
// Sent by a second start to the first's message-only window.
inline constexpr UINT kRaiseMessage = message_number(WindowMessage::Raise);

class SingleInstance {
 public:
  SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  bool first() const { return first_; }
  // A second start: lets the first take the foreground and asks it to.
  void raise_first() const;
  // For a first start that has no shell to answer (it only shows a message box): answers
  // the second start's request by raising that box.
  void serve_raise_requests();

 private:
  HANDLE mutex_ = nullptr;
  HWND messages_ = nullptr;
  bool first_ = true;
};

// The message box this thread shows, brought to the front; false when there is none.
bool raise_thread_dialog();

}  // namespace vidlark::shell::win32

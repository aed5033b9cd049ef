#pragma once

// One instance per user session: a named mutex, taken before anything else. A second start
// hands its command line to the first (WM_COPYDATA) and asks it, through its message-only
// window, to bring its window to the front.

#include <windows.h>

#include <string>

#include "shell/win32/window_messages.hpp"

namespace vidlark::shell::win32 {

inline constexpr const wchar_t* kWindowClass = L"VidlarkWindow";
inline constexpr const wchar_t* kMessageWindowClass = L"VidlarkMessages";
// Sent by a second start to the first's message-only window.
inline constexpr UINT kRaiseMessage = message_number(WindowMessage::Raise);
// What a WM_COPYDATA to the message-only window carries: a command line as
// shell_core::encode_command_line writes it.
inline constexpr ULONG_PTR kCommandLineData = 0x564c4b31;

class SingleInstance {
 public:
  SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  bool first() const { return first_; }
  // A second start: hands the first its command line (shell_core::encode_command_line), lets
  // it take the foreground and asks it to.
  void hand_over_to_first(const std::string& command_line) const;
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

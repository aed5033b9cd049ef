#pragma once

// The shell's private window messages, all from one enumeration: the message-only window
// tells them apart by number alone, and a second start sends one of them from another
// process, so two that shared a number would run each other's handling.

#include <windows.h>

#include <array>

namespace vidlark::shell::win32 {

enum class WindowMessage : UINT {
  RunQueued = WM_APP + 1,  // work posted to the UI thread is waiting
  Raise,                   // a second start asks for the running window to come forward
  NotificationCallback,    // an event of a notification icon or its balloon
  TrayCallback,            // an event of the notification-area icon that stays
};

inline constexpr std::array kWindowMessages = {
    WindowMessage::RunQueued,
    WindowMessage::Raise,
    WindowMessage::NotificationCallback,
    WindowMessage::TrayCallback,
};

constexpr UINT message_number(WindowMessage message) {
  return static_cast<UINT>(message);
}

}  // namespace vidlark::shell::win32

#pragma once

// The window requests commands make, carried to the shell's UI thread, and when a
// notification is shown. A shell implements the primitives; the order and the decisions
// are kept here, so both shells behave alike.

#include <functional>
#include <string>
#include <string_view>

#include "commands/window_host.hpp"

namespace vidlark::shell_core {

using Notification = commands::WindowHost::Notification;

// What a window shell does on request. UI thread only, except where said.
class WindowPrimitives {
 public:
  virtual ~WindowPrimitives() = default;
  // Any thread: runs `work` on the UI thread in a later turn, in posting order.
  virtual void post(std::function<void()> work) = 0;
  // Absent windows are skipped. Closing by request asks nothing.
  virtual void close_window(const std::string& label) = 0;
  virtual void show_window(const std::string& label) = 0;
  // Any thread: ends the event loop.
  virtual void quit() = 0;
  virtual void show_notification(const Notification& notification) = 0;
};

class WindowRequests final : public commands::WindowHost {
 public:
  explicit WindowRequests(WindowPrimitives& shell) : shell_(shell) {}

  void close_window(std::string_view label) override;
  void show_window(std::string_view label) override;
  void quit_application() override;
  void notify(const Notification& notification) override;
  void language_changed(std::string_view setting) override;

  // UI thread. Once the application is closing, downloads that end now (stopped, or ended
  // to be resumed at the next start) tell no one, including those already on their way.
  void stop_notifying() { notifying_ = false; }
  // UI thread. A click on a notification asks for the main window.
  void notification_activated();

 private:
  WindowPrimitives& shell_;
  bool notifying_ = true;  // read and written on the UI thread only
};

}  // namespace vidlark::shell_core

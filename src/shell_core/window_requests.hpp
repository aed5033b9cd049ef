#pragma once

// The window requests commands make, carried to the shell's UI thread, and when a
// notification is shown. A shell implements the primitives; the order and the decisions
// are kept here, so both shells behave alike.

#include <functional>
#include <string>
#include <string_view>

#include "commands/window_host.hpp"
#include "util/events.hpp"

namespace vidlark::shell_core {

using Notification = commands::WindowHost::Notification;
using Screen = commands::WindowHost::Screen;

// The pages' name of a screen ("home", "subscriptions"), as the show-screen event carries it.
std::string_view screen_name(Screen screen);
// A name that arrives from outside (a notification's action target) as a screen; anything
// unknown is the download screen.
Screen screen_named(std::string_view name);

// The start at login (--hidden) hands over to the main window without showing it while a
// notification-area icon can bring it back; without one it shows, as any start does.
bool hand_over_shows_main_window(bool hidden_start, bool tray_shown);
// A failed start-up left unseen would wait, unexplained, for the next start: the hidden
// start shows its splash. Any other start shows it already, and after the hand-over there
// is none.
bool start_failure_shows_splash(bool hidden_start);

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
  // The native texts that stay on screen (the notification-area icon's menu and tooltip)
  // take the current language.
  virtual void retext() {}
  // A notification-area icon is shown, so a hidden window can be brought back.
  virtual bool tray_shown() const { return false; }
};

class WindowRequests final : public commands::WindowHost {
 public:
  // `events` (optional) carries the screen a notification asks for to the pages.
  explicit WindowRequests(WindowPrimitives& shell, EventSink* events = nullptr)
      : shell_(shell), events_(events) {}

  void close_window(std::string_view label) override;
  void show_window(std::string_view label) override;
  void quit_application() override;
  void notify(const Notification& notification) override;
  // Any thread: the language is read from one atomic.
  std::string native_text(std::string_view key) const override;
  void language_changed(std::string_view setting) override;
  void start_up_failed() override;

  // UI thread. Once the application is closing, downloads that end now (stopped, or ended
  // to be resumed at the next start) tell no one, including those already on their way.
  void stop_notifying() { notifying_ = false; }
  // UI thread. A click on a notification asks for the main window, on its screen.
  void notification_activated(Screen screen = Screen::Download);
  // UI thread, before the windows are made: this is the start at login (--hidden).
  void start_hidden() { hidden_start_ = true; }
  // UI thread: the user asked for the window (the icon, a later start), so the hand-over shows
  // the main window after all.
  void window_asked_for() { hidden_start_ = false; }
  bool hidden_start() const { return hidden_start_; }

 private:
  WindowPrimitives& shell_;
  EventSink* events_;
  bool notifying_ = true;  // read and written on the UI thread only
  // Until the hand-over to the main window; UI thread only.
  bool hidden_start_ = false;
};

}  // namespace vidlark::shell_core

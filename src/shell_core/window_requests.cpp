#include "shell_core/window_requests.hpp"

#include "commands/close_splash.hpp"
#include "shell_core/language.hpp"
#include "shell_core/texts.hpp"

namespace vidlark::shell_core {

std::string_view screen_name(Screen screen) {
  return screen == Screen::Subscriptions ? "subscriptions" : "home";
}

Screen screen_named(std::string_view name) {
  return name == screen_name(Screen::Subscriptions) ? Screen::Subscriptions : Screen::Download;
}

bool hand_over_shows_main_window(bool hidden_start, bool tray_shown) {
  return !hidden_start || !tray_shown;
}

bool start_failure_shows_splash(bool hidden_start) {
  return hidden_start;
}

void WindowRequests::close_window(std::string_view label) {
  shell_.post([this, label = std::string(label)] { shell_.close_window(label); });
}

// The first request for the main window is the hand-over from the splash.
void WindowRequests::show_window(std::string_view label) {
  shell_.post([this, label = std::string(label)] {
    if (label == commands::kMainWindowLabel && hidden_start_) {
      hidden_start_ = false;
      if (!hand_over_shows_main_window(true, shell_.tray_shown())) return;
    }
    shell_.show_window(label);
  });
}

// Once seen, the start is no longer hidden: the hand-over after a retry shows the main window.
void WindowRequests::start_up_failed() {
  shell_.post([this] {
    if (!start_failure_shows_splash(hidden_start_)) return;
    hidden_start_ = false;
    shell_.show_window(std::string(commands::kSplashWindowLabel));
  });
}

void WindowRequests::quit_application() {
  shell_.quit();
}

// Worded when it is posted, in the language of that moment.
void WindowRequests::notify(const Notification& notification) {
  Notification shown = notification;
  if (!shown.words.empty()) {
    const texts::ValueMap values(shown.values.begin(), shown.values.end());
    shown.title = texts::text_filled(shown.words + ".title", values);
    shown.body = texts::text_filled(shown.words + ".body", values);
  }
  shell_.post([this, shown = std::move(shown)] {
    if (notifying_) shell_.show_notification(shown);
  });
}

// A text already on its way (a notification posted before) keeps the language it was made in.
std::string WindowRequests::native_text(std::string_view key) const {
  return texts::text(key);
}

void WindowRequests::language_changed(std::string_view setting) {
  set_language(setting);
  shell_.post([this] { shell_.retext(); });
}

void WindowRequests::notification_activated(Screen screen) {
  window_asked_for();
  shell_.show_window(commands::kMainWindowLabel);
  if (events_) events_->emit(kShowScreenEvent, {{"screen", screen_name(screen)}});
}

}  // namespace vidlark::shell_core

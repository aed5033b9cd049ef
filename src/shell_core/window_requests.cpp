#include "shell_core/window_requests.hpp"

#include "commands/close_splash.hpp"
#include "shell_core/language.hpp"
#include "shell_core/texts.hpp"

namespace vidlark::shell_core {

void WindowRequests::close_window(std::string_view label) {
  shell_.post([this, label = std::string(label)] { shell_.close_window(label); });
}

void WindowRequests::show_window(std::string_view label) {
  shell_.post([this, label = std::string(label)] { shell_.show_window(label); });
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
void WindowRequests::language_changed(std::string_view setting) {
  set_language(setting);
}

void WindowRequests::notification_activated() {
  shell_.show_window(commands::kMainWindowLabel);
}

}  // namespace vidlark::shell_core

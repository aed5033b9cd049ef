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

void WindowRequests::notify(const Notification& sent) {
  Notification notification = sent;
  if (!sent.title_key.empty()) notification.title = texts::text(sent.title_key);
  shell_.post([this, notification] {
    if (notifying_) shell_.show_notification(notification);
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

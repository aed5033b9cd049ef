#include "shell_core/window_requests.hpp"

#include "commands/close_splash.hpp"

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

void WindowRequests::notify(const Notification& notification) {
  shell_.post([this, notification] {
    if (notifying_) shell_.show_notification(notification);
  });
}

void WindowRequests::notification_activated() {
  shell_.show_window(commands::kMainWindowLabel);
}

}  // namespace vidlark::shell_core

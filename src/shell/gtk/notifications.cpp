// Desktop notifications through GApplication, which needs the application registered under
// its id (it is once it runs). A click activates the application's action that shows the
// main window.

#include "shell/gtk/gtk_shell.hpp"

namespace vidlark::shell::gtk {
namespace {

constexpr const char* kShowMainAction = "show-main-window";

}  // namespace

void Shell::show_notification(const shell_core::Notification& notification) {
  GNotification* note = g_notification_new(notification.title.c_str());
  g_notification_set_body(note, notification.body.c_str());
  const std::string action = std::string("app.") + kShowMainAction;
  g_notification_set_default_action(note, action.c_str());
  g_application_send_notification(G_APPLICATION(application_), notification.id.c_str(), note);
  g_object_unref(note);
}

void Shell::add_application_actions() {
  GSimpleAction* show = g_simple_action_new(kShowMainAction, nullptr);
  g_signal_connect(show, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                     static_cast<Shell*>(self)->windows_host_.notification_activated();
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(show));
  g_object_unref(show);
}

}  // namespace vidlark::shell::gtk

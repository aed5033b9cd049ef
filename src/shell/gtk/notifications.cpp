// Desktop notifications through GApplication, which needs the application registered under
// its id (it is once it runs). A click activates the application's action that shows the
// main window, with the screen it is about as the action's target.

#include "shell/gtk/gtk_shell.hpp"

namespace vidlark::shell::gtk {
namespace {

constexpr const char* kShowMainAction = "show-main-window";

}  // namespace

void Shell::show_notification(const shell_core::Notification& notification) {
  GNotification* note = g_notification_new(notification.title.c_str());
  g_notification_set_body(note, notification.body.c_str());
  const std::string action = std::string("app.") + kShowMainAction;
  const std::string screen(shell_core::screen_name(notification.screen));
  g_notification_set_default_action_and_target(note, action.c_str(), "s", screen.c_str());
  g_application_send_notification(G_APPLICATION(application_), notification.id.c_str(), note);
  g_object_unref(note);
}

void Shell::add_application_actions() {
  GSimpleAction* show = g_simple_action_new(kShowMainAction, G_VARIANT_TYPE_STRING);
  // Anything on the session bus may activate it: the target is only ever read as a name.
  g_signal_connect(show, "activate",
                   G_CALLBACK(+[](GSimpleAction*, GVariant* target, gpointer self) {
                     const char* name = target ? g_variant_get_string(target, nullptr) : "";
                     static_cast<Shell*>(self)->windows_host_.notification_activated(
                         shell_core::screen_named(name));
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(show));
  g_object_unref(show);
}

}  // namespace vidlark::shell::gtk

// WebKitWebDriver's sessions, for the build that accepts "--automation" only.

#include "config/identity.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace vidlark::shell::gtk {

void Shell::start_automation() {
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
  g_signal_connect(
      web_context_, "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, kProductName);
        webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(
            session, "create-web-view",
            // The session starts in the window whose page loads first: a page that has
            // not begun loading yet would run the session's first script in a blank one.
            G_CALLBACK(+[](WebKitAutomationSession*, gpointer shell) -> WebKitWebView* {
              for (const bridge::WindowSpec* spec : bridge::page_load_order(bridge::app_windows()))
                if (auto* found = static_cast<Shell*>(shell)->find(std::string(spec->label)))
                  return found->view;
              return nullptr;
            }),
            self);
      }),
      this);
}

}  // namespace vidlark::shell::gtk

// A web process that ended (crashed, killed, out of memory) takes the pages of every view
// with it, as they share it: each page loads again once, in the usual order; a page whose
// process ends again after that is taken as broken, and the application says so and ends,
// keeping the downloads for the next start.

#include "shell/gtk/gtk_shell.hpp"

namespace vidlark::shell::gtk {

void Shell::watch_web_process(WebKitWebView* view, ViewBinding* binding) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&Shell::on_web_process_terminated),
                   binding);
}

void Shell::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                      gpointer data) {
  auto* binding = static_cast<ViewBinding*>(data);
  binding->shell->web_process_ended(binding->label);
}

void Shell::web_process_ended(const std::string& label) {
  AppWindow* found = find(label);
  if (!found || given_up_) return;
  constexpr auto failure = shell_core::PageFailure::PageProcessEnded;
  const shell_core::Recovery recovery = shell_core::page_recovery(failure, found->reloaded);
  log_line(shell_core::failure_log_line(label, failure, recovery, kEngineName));
  // A load under way ended with the process; its page is loaded again below.
  if (loading_view_ == found->view) stop_watching_load();
  if (recovery == shell_core::Recovery::Reload) {
    found->reloaded = true;
    load_again_in_turn(*found->spec);
  } else if (recovery == shell_core::Recovery::GiveUp) {
    given_up_ = true;
    for (auto& [other, window] : windows_) gtk_widget_hide(GTK_WIDGET(window.window));
    say_given_up(failure);
  }
}

}  // namespace vidlark::shell::gtk

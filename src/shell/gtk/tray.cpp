// The notification-area icon and its menu (shell_core/tray.hpp). Each item activates an
// action of the application, so the menu, and anything on the session bus that the user's
// desktop lets drive the application's actions, do the same.

#include "shell_core/tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "commands/close_splash.hpp"
#include "commands/downloads.hpp"
#include "config/identity.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace vidlark::shell::gtk {
namespace {

const char* action_name(shell_core::TrayAction action) {
  switch (action) {
    case shell_core::TrayAction::ShowWindow:
      return "tray-show-window";
    case shell_core::TrayAction::PauseAll:
      return "tray-pause-all";
    case shell_core::TrayAction::Quit:
      return "tray-quit";
  }
  return "tray-show-window";
}

struct TrayBinding {
  Shell* shell;
  shell_core::TrayAction action;
};

}  // namespace

void Shell::make_tray() {
  GtkWidget* menu = gtk_menu_new();
  for (const shell_core::TrayAction item : shell_core::kTrayMenu) {
    GSimpleAction* action = g_simple_action_new(action_name(item), nullptr);
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
          auto* binding = static_cast<TrayBinding*>(data);
          binding->shell->run_tray(binding->action);
        }),
        new TrayBinding{this, item},
        +[](gpointer data, GClosure*) { delete static_cast<TrayBinding*>(data); }, GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
    g_object_unref(action);

    GtkWidget* entry = gtk_menu_item_new_with_label(shell_core::tray_text(item).c_str());
    const std::string detailed = std::string("app.") + action_name(item);
    gtk_actionable_set_detailed_action_name(GTK_ACTIONABLE(entry), detailed.c_str());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    tray_items_.push_back(entry);
  }
  gtk_widget_show_all(menu);
  gtk_widget_insert_action_group(menu, "app", G_ACTION_GROUP(application_));

  AppIndicator* indicator =
      app_indicator_new(kAppIdentifier, "vidlark", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, shell_core::tray_tooltip().c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  // A middle click (or the host's own activation) shows the window.
  static_assert(shell_core::kTrayMenu.front() == shell_core::TrayAction::ShowWindow);
  app_indicator_set_secondary_activate_target(indicator, tray_items_.front());
  // Without a host for it the library falls back to the XEmbed tray, which may be missing
  // too; the window hides to the icon only while a host has it.
  g_signal_connect(indicator, "connection-changed",
                   G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer self) {
                     static_cast<Shell*>(self)->tray_shown_ = connected;
                   }),
                   this);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  tray_ = indicator;
}

// The host reads the menu's labels and the title again when they change.
void Shell::retext() {
  if (!tray_) return;
  for (size_t i = 0; i < tray_items_.size(); ++i)
    gtk_menu_item_set_label(GTK_MENU_ITEM(tray_items_[i]),
                            shell_core::tray_text(shell_core::kTrayMenu[i]).c_str());
  app_indicator_set_title(static_cast<AppIndicator*>(tray_), shell_core::tray_tooltip().c_str());
}

void Shell::hide_to_tray() {
  if (AppWindow* main_window = find(commands::kMainWindowLabel))
    gtk_widget_hide(GTK_WIDGET(main_window->window));
}

void Shell::run_tray(shell_core::TrayAction action) {
  shell_core::run_tray_action(action, *this,
                              [this] { return commands::unfinished_downloads(context_); });
}

void Shell::show_main_window() {
  present_running_window();
}

void Shell::pause_all_downloads() {
  tasks_.spawn([this] { commands::pause_all_downloads(context_); });
}

void Shell::ask_before_quitting(size_t unfinished) {
  if (close_question_) {
    gtk_window_present(GTK_WINDOW(close_question_));
    return;
  }
  if (AppWindow* main_window = find(commands::kMainWindowLabel))
    ask_close_question(*main_window, {.kind = shell_core::CloseStep::Ask, .unfinished = unfinished},
                       /*offer_tray=*/false);
}

void Shell::end_application() {
  end();
}

}  // namespace vidlark::shell::gtk

#pragma once

// The GTK + WebKitGTK shell: the windows of the window table, one web context for both,
// the page protocol over WebKit's script messages, and the native facilities. One class,
// its parts in files by concern: shell.cpp (start and the windows' lives), views.cpp (web
// views and their pages), load_order.cpp, assets.cpp, dialogs.cpp, notifications.cpp,
// recovery.cpp (a failed web process), hand_over.cpp (addresses from the command line), tray.cpp
// (the notification-area icon) and automation.cpp. What it decides alike with the
// Win32 shell comes from shell_core; this shell carries it out.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/app_windows.hpp"
#include "bridge/bridge.hpp"
#include "commands/downloads.hpp"
#include "shell/gtk/main_queue.hpp"
#include "shell/shell.hpp"
#include "shell_core/close_question.hpp"
#include "shell_core/page_recovery.hpp"
#include "shell_core/received_links.hpp"
#include "shell_core/tray.hpp"
#include "shell_core/window_requests.hpp"
#include "util/task_runner.hpp"

namespace vidlark::shell::gtk {

// The engine, as the texts about its failures name it.
inline constexpr const char* kEngineName = "WebKit";

inline std::string take_string(char* text) {
  std::string copy = text ? text : "";
  g_free(text);
  return copy;
}

struct AppWindow {
  const bridge::WindowSpec* spec;
  GtkWindow* window;
  WebKitWebView* view;
  bool closing_by_request = false;
  bool reloaded = false;  // once after a failed web process (shell_core/page_recovery.hpp)
};

class Shell;

// What a signal handler needs to find its window again.
struct ViewBinding {
  Shell* shell;
  std::string label;
};

class Shell : public ShellControl,
              public bridge::ShellFacilities,
              public shell_core::WindowPrimitives,
              public shell_core::TrayPrimitives {
 public:
  Shell(ShellOptions options, GtkApplication* application);

  // The application's activation: the first creates the windows, every later one (a
  // second start of the program) brings the running window to the front.
  void activate();
  // The status the process ends with once the event loop has ended.
  int exit_status() const { return exit_status_; }
  // The command line of this start, or of a later one handed over (hand_over.cpp).
  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);

  // ShellControl
  void run_script(std::string label, std::string script) override;
  void quit() override;
  Json window_states() const override;

  // ShellFacilities (dialogs.cpp)
  void pick_folder(const std::string& window, const bridge::PickFolder& request,
                   commands::Reply reply) override;
  void pick_file(const std::string& window, const bridge::PickFile& request,
                 commands::Reply reply) override;
  commands::Answer open_url(const bridge::OpenUrl& request) override;
  commands::Answer start_drag(const std::string& window) override;
  void read_clipboard(commands::Reply reply) override;
  commands::Answer take_received_links() override;  // hand_over.cpp

  // WindowPrimitives
  void post(std::function<void()> work) override { queue_.post(std::move(work)); }
  void close_window(const std::string& label) override;
  void show_window(const std::string& label) override;
  void show_notification(const shell_core::Notification& notification) override;
  void retext() override;  // tray.cpp
  bool tray_shown() const override { return tray_shown_; }

  // TrayPrimitives (tray.cpp)
  void show_main_window() override;
  void pause_all_downloads() override;
  void ask_before_quitting(size_t unfinished) override;
  void end_application() override;

 private:
  AppWindow* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : &it->second;
  }
  void end(int status = 0);
  void log_line(const std::string& message);

  // shell.cpp
  void start();
  void create_remaining_windows();
  void present_running_window();
  void window_destroyed(const std::string& label);
  bool user_closes(AppWindow& window);
  void close_after_downloads(commands::DownloadsOnExit choice, int status = 0);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer binding);
  static void on_destroy(GtkWidget*, gpointer binding);

  // views.cpp
  WebKitSettings* make_settings() const;
  WebKitUserContentManager* make_content_manager(const std::string& label);
  WebKitWebView* make_view(const bridge::WindowSpec& spec);
  void add_window(const bridge::WindowSpec& spec, WebKitWebView* view);
  ViewBinding* bind(const std::string& label);
  // Deliveries run in the bridge's own world, where page scripts cannot reach them.
  void broadcast(const std::string& script);
  void handle_message(const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer binding);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);

  // load_order.cpp
  void load_page(const bridge::WindowSpec& spec, WebKitWebView* view);
  void load_next_page();
  void load_again_in_turn(const bridge::WindowSpec& spec);
  void stop_watching_load();
  static void on_page_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  // assets.cpp
  void register_scheme();
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);

  // dialogs.cpp
  // `offer_tray`: the window may hide to the notification-area icon instead.
  // `step` is an Ask or AskAboutSubscriptions step.
  void ask_close_question(AppWindow& main_window, const shell_core::CloseStep& step,
                          bool offer_tray);
  // What the close question's answer does, and keeping it when `remember`.
  void answer_close_question(shell_core::CloseAnswer answer, bool remember);
  void say_given_up(shell_core::PageFailure failure);

  // notifications.cpp
  void add_application_actions();

  // recovery.cpp
  void watch_web_process(WebKitWebView* view, ViewBinding* binding);
  void web_process_ended(const std::string& label);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer binding);

  // automation.cpp
  void start_automation();

  // tray.cpp
  void make_tray();
  void run_tray(shell_core::TrayAction action);
  void hide_to_tray();

  // hand_over.cpp
  void receive_command_line(const std::vector<std::string>& args, const std::string& directory);

  ShellOptions options_;
  GtkApplication* application_;
  bool started_ = false;
  bool windows_made_ = false;
  bool given_up_ = false;
  int exit_status_ = 0;
  // Pages still to load, in order, and the view whose page is loading now: each page starts
  // once the one before it has finished (or failed).
  std::vector<const bridge::WindowSpec*> pending_pages_;
  WebKitWebView* loading_view_ = nullptr;
  gulong loading_handler_ = 0;
  // Made at start only, so it outlives the creation of the views related to it.
  WebKitWebView* first_view_ = nullptr;
  GtkWidget* close_question_ = nullptr;  // while it is shown, a second close asks nothing
  shell_core::ReceivedLinks received_links_;
  void* tray_ = nullptr;  // the AppIndicator, kept for the application's life
  // A panel shows the icon: only then can a hidden window be brought back by it.
  bool tray_shown_ = false;
  // The menu's items, in the order of shell_core::kTrayMenu.
  std::vector<GtkWidget*> tray_items_;
  MainQueue queue_;
  bridge::EventBatcher events_;
  shell_core::WindowRequests windows_host_;
  TaskRunner tasks_;
  commands::AppContext context_;
  bridge::Bridge bridge_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, AppWindow> windows_;
  std::vector<std::unique_ptr<ViewBinding>> bindings_;
};

}  // namespace vidlark::shell::gtk

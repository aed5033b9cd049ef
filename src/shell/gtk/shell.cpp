// The GTK shell's start and the lives of its windows: made in the bridge's order, shown,
// closed on request or by the user, and the end of the application.

#include <cstdio>
#include <cstdlib>

#include "bridge/navigation.hpp"
#include "commands/close_splash.hpp"
#include "config/identity.hpp"
#include "platform/ui_languages.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell_core/close_question.hpp"
#include "util/events.hpp"

namespace vidlark::shell::gtk {

Shell::Shell(ShellOptions options, GtkApplication* application)
    : options_(std::move(options)),
      application_(application),
      events_([this](std::function<void()> work) { queue_.post(std::move(work)); },
              [this](const std::string& events) { broadcast(bridge::delivery_script(events)); }),
      windows_host_(*this, &events_),
      context_{options_.config, events_, tasks_, windows_host_},
      bridge_(
          context_, *options_.commands, *this,
          [this](std::function<void()> work) { queue_.post(std::move(work)); },
          bridge::kCustomSchemeOrigin) {}

void Shell::run_script(std::string label, std::string script) {
  queue_.post([this, label = std::move(label), script = std::move(script)] {
    if (auto* found = find(label))
      webkit_web_view_evaluate_javascript(found->view, script.data(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
  });
}

void Shell::quit() {
  queue_.post([this] { end(); });
}

void Shell::end(int status) {
  if (status != 0) exit_status_ = status;
  g_application_quit(G_APPLICATION(application_));
}

void Shell::log_line(const std::string& message) {
  events_.emit(kDownloadLogEvent, {{"id", "Window"}, {"message", message}, {"level", "error"}});
  std::fprintf(stderr, "vidlark: %s\n", message.c_str());
}

Json Shell::window_states() const {
  Json states = Json::array();
  for (const auto& [label, window] : windows_) {
    int width = 0, height = 0;
    gtk_window_get_size(window.window, &width, &height);
    states.push_back(
        {{"label", label},
         {"title", gtk_window_get_title(window.window)},
         {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window.window)))},
         {"width", width},
         {"height", height},
         {"decorated", static_cast<bool>(gtk_window_get_decorated(window.window))},
         {"resizable", static_cast<bool>(gtk_window_get_resizable(window.window))}});
  }
  return states;
}

void Shell::close_window(const std::string& label) {
  if (auto* found = find(label)) {
    found->closing_by_request = true;
    // Destroyed at once, not through a delete event a turn later, so that the splash is
    // gone before a show request posted after this one runs.
    gtk_widget_destroy(GTK_WIDGET(found->window));
  }
}

void Shell::show_window(const std::string& label) {
  if (auto* found = find(label)) {
    gtk_widget_show(GTK_WIDGET(found->window));
    gtk_window_present(found->window);
  }
}

namespace {

// The pages choose their language from navigator.languages. WebKit would build it from the
// C library's locale, which is "C" (English) wherever the user's locale is not installed;
// these are the user's languages as LANGUAGE, LC_ALL, LC_MESSAGES and LANG name them.
void pass_user_languages(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  const auto tags = platform::language_tags(names);
  if (tags.empty()) return;
  std::vector<const gchar*> list;
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

}  // namespace

void Shell::start() {
  // An ephemeral context (no disk cache, no storage databases; the pages keep nothing there)
  // saved no memory here and drew the long list about a tenth later: the default one it is.
  web_context_ = options_.ephemeral_website_data ? webkit_web_context_new_ephemeral()
                                                 : webkit_web_context_get_default();
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  pass_user_languages(web_context_);
  register_scheme();
  add_application_actions();
  // A copy driven by tests leaves the user's notification area alone.
  if (!options_.automation) make_tray();
  if (options_.automation) start_automation();
  // The views are made and the pages loaded in the bridge's order, the splash first. Its
  // page is asked for as soon as its view exists: starting the web process is the longest
  // step of the start, and the windows are made while it runs, the others in the loop's
  // first turn, long before that page has loaded. The first view starts the web process that
  // the later ones share, and a later page starts loading only once the one before it has
  // finished (load_order.cpp).
  pending_pages_ = bridge::page_load_order(bridge::app_windows());
  const bridge::WindowSpec& first = *pending_pages_.front();
  pending_pages_.erase(pending_pages_.begin());
  WebKitWebView* view = make_view(first);
  load_page(first, view);
  add_window(first, view);
  // At the priority of the loop's own events, so the windows exist before anything they
  // bring (a page message, a WebDriver command) is handled.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer self) -> gboolean {
        static_cast<Shell*>(self)->create_remaining_windows();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Shell::create_remaining_windows() {
  if (windows_made_) return;
  windows_made_ = true;
  for (const bridge::WindowSpec* spec : pending_pages_) add_window(*spec, make_view(*spec));
  if (options_.on_started) options_.on_started(*this);
}

void Shell::activate() {
  if (!started_) {
    started_ = true;
    start();
  } else {
    present_running_window();
  }
}

// The main window once it is shown (also from the notification-area icon it hid to, once the
// splash has gone); before the hand-over, the splash, so that a second start never shows the
// main window early.
void Shell::present_running_window() {
  windows_host_.window_asked_for();
  AppWindow* main_window = find(commands::kMainWindowLabel);
  AppWindow* splash = find(commands::kSplashWindowLabel);
  if (main_window && !splash) gtk_widget_show(GTK_WIDGET(main_window->window));
  AppWindow* target =
      main_window && gtk_widget_get_visible(GTK_WIDGET(main_window->window)) ? main_window : splash;
  if (target) gtk_window_present(target->window);
}

// True keeps the window: a question is open instead.
bool Shell::user_closes(AppWindow& window) {
  if (window.closing_by_request) return false;
  const std::string label(window.spec->label);
  const shell_core::CloseStep step = shell_core::user_close_step(
      label, close_question_ != nullptr,
      [this] { return commands::unfinished_downloads(context_); },
      [this] { return commands::subscriptions_checked_in_background(context_); }, tray_shown_);
  switch (step.kind) {
    case shell_core::CloseStep::Close:
      return false;
    case shell_core::CloseStep::EndApplication:
      end();
      return false;
    case shell_core::CloseStep::Ask:
    case shell_core::CloseStep::AskAboutSubscriptions:
      ask_close_question(window, step, tray_shown_);
      return true;
    case shell_core::CloseStep::BringQuestionForward:
      gtk_window_present(GTK_WINDOW(close_question_));
      return true;
  }
  return false;
}

// The windows go at once; ending the jobs waits for them to clean up, off the main thread,
// and the application ends after it.
void Shell::close_after_downloads(commands::DownloadsOnExit choice, int status) {
  for (auto& [label, window] : windows_) gtk_widget_hide(GTK_WIDGET(window.window));
  windows_host_.stop_notifying();
  tasks_.spawn([this, choice, status] {
    commands::end_downloads_for_exit(context_, choice);
    queue_.post([this, status] { end(status); });
  });
}

gboolean Shell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* binding = static_cast<ViewBinding*>(data);
  auto* found = binding->shell->find(binding->label);
  return found && binding->shell->user_closes(*found) ? TRUE : FALSE;
}

void Shell::on_destroy(GtkWidget*, gpointer data) {
  auto* binding = static_cast<ViewBinding*>(data);
  binding->shell->window_destroyed(binding->label);
}

void Shell::window_destroyed(const std::string& label) {
  // Its view is still alive here: the window destroys its child after this handler.
  AppWindow* found = find(label);
  const bool was_loading = found && found->view == loading_view_;
  windows_.erase(label);
  if (was_loading) load_next_page();
  if (shell_core::ends_application(label, !windows_.empty())) end();
}

namespace {

// The DMA-BUF renderer brings up the GPU stack (EGL) for the first web view even with
// hardware acceleration off, which delays the splash's first frame; the pages draw no
// faster with it. This process draws nothing with GL either: with GTK's GL support off and
// no render node for WebKit to look up (naming none keeps it from starting EGL here to find
// one), it never loads the GL driver, whose renderer alone held about 25 MiB of it. The web
// process draws into shared memory all the same. Set before GTK and the first web process
// start (which inherits them); a value the user set in the environment wins. (The script
// JIT stays on: without it the 10,000-entry list drew about a third slower, although it
// saved memory. WebKit's allocator stays too: with the C library's in its place, "Malloc=1",
// the application held about 50 MiB more when idle.)
void prefer_lean_engine() {
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/0);
  setenv("GDK_GL", "disable", /*overwrite=*/0);
  setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", /*overwrite=*/0);
}

}  // namespace
}  // namespace vidlark::shell::gtk

namespace vidlark::shell {

int run_shell(ShellOptions options) {
  gtk::prefer_lean_engine();
  g_set_prgname("vidlark");
  g_set_application_name(kProductName);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("vidlark: cannot open the display\n", stderr);
    return 1;
  }
  gtk_window_set_default_icon_name("vidlark");
  // One instance per session: a second start hands its activation to the running one
  // over the session bus and ends, so two processes never work on the same tool files.
  // Without a session bus every start runs on its own. The id is there also for a copy
  // that runs beside others: notifications carry it.
  // The command line goes to the running instance with it (hand_over.cpp).
  const bool single = options.single_instance;
  const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                    (single ? 0 : G_APPLICATION_NON_UNIQUE));
  GtkApplication* application = gtk_application_new(kAppIdentifier, flags);
  std::vector<std::string> argv_text{"vidlark"};
  argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Lives until the process ends: tasks still running when the last window closes keep
  // their reference to the context.
  auto* shell = new gtk::Shell(std::move(options), application);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<gtk::Shell*>(self)->activate();
                   }),
                   shell);
  g_signal_connect(application, "command-line", G_CALLBACK(gtk::Shell::on_command_line), shell);
  const int status = g_application_run(G_APPLICATION(application),
                                       static_cast<int>(argv_text.size()), argv.data());
  return status != 0 ? status : shell->exit_status();
}

}  // namespace vidlark::shell

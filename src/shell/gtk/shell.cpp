#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/app_windows.hpp"
#include "bridge/bridge.hpp"
#include "bridge/navigation.hpp"
#include "commands/close_splash.hpp"
#include "commands/downloads.hpp"
#include "config/identity.hpp"
#include "platform/platform.hpp"
#include "platform/ui_languages.hpp"
#include "shell/gtk/bridge_scripts.hpp"
#include "shell/gtk/main_queue.hpp"

namespace vidlark::shell {
namespace gtk {
namespace {

using bridge::Asset;
using bridge::Bridge;
using bridge::EventBatcher;
using bridge::NavigationChoice;
using bridge::NavigationRequest;
using bridge::OpenUrl;
using bridge::PickFile;
using bridge::PickFolder;
using bridge::ShellFacilities;
using bridge::WindowSpec;

constexpr const char* kHandlerName = "vidlark";
constexpr const char* kBridgeWorld = "vidlark-bridge";
// The application's action that a notification's click activates.
constexpr const char* kShowMainAction = "show-main-window";

std::string take_string(char* text) {
  std::string copy = text ? text : "";
  g_free(text);
  return copy;
}

// One pending answer to a page. WebKit objects may only be touched on the main thread,
// so an answer from a task thread is posted there first.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  ~PageReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  void send(const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(context_, envelope.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

struct AppWindow {
  const WindowSpec* spec;
  GtkWindow* window;
  WebKitWebView* view;
  bool closing_by_request = false;
};

class Shell;

struct ViewBinding {
  Shell* shell;
  std::string label;
};

class WindowRequests : public commands::WindowHost {
 public:
  explicit WindowRequests(Shell& shell) : shell_(shell) {}
  void close_window(std::string_view label) override;
  void show_window(std::string_view label) override;
  void quit_application() override;
  void notify(const Notification& notification) override;

 private:
  Shell& shell_;
};

class Shell : public ShellControl, public ShellFacilities {
 public:
  Shell(ShellOptions options, GtkApplication* application)
      : options_(std::move(options)),
        application_(application),
        events_([this](std::function<void()> work) { queue_.post(std::move(work)); },
                [this](const std::string& events) { broadcast(bridge::delivery_script(events)); }),
        windows_host_(*this),
        context_{options_.config, events_, tasks_, windows_host_},
        bridge_(
            context_, *options_.commands, *this,
            [this](std::function<void()> work) { queue_.post(std::move(work)); },
            bridge::kCustomSchemeOrigin) {}

  // The application's activation: the first creates the windows, every later one (a
  // second start of the program) brings the running window to the front.
  void activate();

  void run_script(std::string label, std::string script) override {
    queue_.post([this, label = std::move(label), script = std::move(script)] {
      if (auto* found = find(label)) evaluate(found->view, script);
    });
  }
  void quit() override {
    queue_.post([this] { end(); });
  }
  Json window_states() const override;

  void pick_folder(const std::string& window, const PickFolder& request,
                   commands::Reply reply) override;
  void pick_file(const std::string& window, const PickFile& request,
                 commands::Reply reply) override;
  commands::Answer open_url(const OpenUrl& request) override;
  commands::Answer start_drag(const std::string& window) override;
  void read_clipboard(commands::Reply reply) override;

  MainQueue& queue() { return queue_; }
  // Deliveries run in the bridge's own world, where page scripts cannot reach them.
  void broadcast(const std::string& script) {
    for (auto& [label, window] : windows_) evaluate(window.view, script, kBridgeWorld);
  }
  void close_window(const std::string& label);
  void show_window(const std::string& label);
  void send_notification(const commands::WindowHost::Notification& notification);

 private:
  static void evaluate(WebKitWebView* view, const std::string& script,
                       const char* world = nullptr) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        world, nullptr, nullptr, nullptr, nullptr);
  }

  AppWindow* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : &it->second;
  }

  void register_scheme();
  WebKitSettings* make_settings() const;
  WebKitUserContentManager* make_content_manager(const std::string& label);
  WebKitWebView* make_view(const WindowSpec& spec);
  void add_window(const WindowSpec& spec, WebKitWebView* view);
  void create_remaining_windows();
  void handle_message(const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply);
  void window_destroyed(const std::string& label);
  void start_automation();

  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer binding);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer binding);
  static void on_destroy(GtkWidget*, gpointer binding);

  void start();
  void load_page(const WindowSpec& spec, WebKitWebView* view);
  void load_next_page();
  void stop_watching_load();
  static void on_page_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void present_running_window();
  void add_application_actions();
  bool ask_before_closing(AppWindow& main_window);
  void close_after_downloads(commands::DownloadsOnExit choice);
  void end() { g_application_quit(G_APPLICATION(application_)); }

  ShellOptions options_;
  GtkApplication* application_;
  bool started_ = false;
  bool windows_made_ = false;
  // Pages still to load, in order, and the view whose page is loading now: each page starts
  // once the one before it has finished (or failed).
  std::vector<const WindowSpec*> pending_pages_;
  WebKitWebView* loading_view_ = nullptr;
  gulong loading_handler_ = 0;
  // Made at start only, so it outlives the creation of the views related to it.
  WebKitWebView* first_view_ = nullptr;
  GtkWidget* close_question_ = nullptr;  // while it is shown, a second close asks nothing
  MainQueue queue_;
  EventBatcher events_;
  WindowRequests windows_host_;
  TaskRunner tasks_;
  commands::AppContext context_;
  Bridge bridge_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, AppWindow> windows_;
  std::vector<std::unique_ptr<ViewBinding>> bindings_;
};

void WindowRequests::close_window(std::string_view label) {
  shell_.queue().post([this, label = std::string(label)] { shell_.close_window(label); });
}

void WindowRequests::show_window(std::string_view label) {
  shell_.queue().post([this, label = std::string(label)] { shell_.show_window(label); });
}

void WindowRequests::quit_application() {
  shell_.quit();
}

void WindowRequests::notify(const Notification& notification) {
  shell_.queue().post([this, notification] { shell_.send_notification(notification); });
}

// Needs the application registered under its id, which it is once it runs.
void Shell::send_notification(const commands::WindowHost::Notification& notification) {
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
                     static_cast<Shell*>(self)->show_window(commands::kMainWindowLabel);
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(show));
  g_object_unref(show);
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

void Shell::serve_asset(WebKitURISchemeRequest* request, gpointer self) {
  const auto& assets = static_cast<Shell*>(self)->options_.assets;
  const std::string path =
      take_string(g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr));
  const Asset* asset = bridge::resolve_asset(assets, path.empty() ? "/" : path);
  if (!asset) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page asset at %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The table is static data, so the stream can read it in place.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(asset->data, static_cast<gssize>(asset->size), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->size));
  const std::string content_type(bridge::content_type_for(asset->path));
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // Also as a header, so that scripts reading the response see it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void Shell::register_scheme() {
  const std::string scheme(bridge::kAppScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), &Shell::serve_asset, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

WebKitSettings* Shell::make_settings() const {
  WebKitSettings* settings = webkit_settings_new();
  // Software rendering: the pages are plain documents, and compositing costs close to a
  // hundred megabytes per web process.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.console_to_stdout);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return settings;
}

WebKitUserContentManager* Shell::make_content_manager(const std::string& label) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto add_script = [manager](const std::string& source, const char* world) {
    WebKitUserScript* script =
        world
            ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  add_script(kBridgeIsolatedScript, kBridgeWorld);
  add_script(kBridgePageScript, nullptr);
  if (!options_.probe_script.empty()) add_script(options_.probe_script, nullptr);

  // The handler lives in the bridge's own world: page scripts, and frames of any other
  // origin, cannot post to it.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         kBridgeWorld);
  auto& binding = bindings_.emplace_back(std::make_unique<ViewBinding>(ViewBinding{this, label}));
  g_signal_connect(manager, "script-message-with-reply-received::vidlark",
                   G_CALLBACK(&Shell::on_message), binding.get());
  return manager;
}

WebKitWebView* Shell::make_view(const WindowSpec& spec) {
  WebKitUserContentManager* manager = make_content_manager(std::string(spec.label));
  WebKitSettings* settings = make_settings();
  // Every later view is related to the first, so all pages share one web process.
  WebKitWebView* view =
      first_view_
          ? WEBKIT_WEB_VIEW(g_object_new(
                WEBKIT_TYPE_WEB_VIEW, "related-view", first_view_, "user-content-manager", manager,
                "settings", settings, "is-controlled-by-automation", options_.automation, nullptr))
          : WEBKIT_WEB_VIEW(g_object_new(
                WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", manager,
                "settings", settings, "is-controlled-by-automation", options_.automation, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  if (!first_view_) first_view_ = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), nullptr);
  return view;
}

// Until the page's first frame arrives GTK shows the window's theme colour (on the splash
// for a sixth of a second of grey): a page with one colour of its own has the window start
// in it.
void paint_before_first_frame(GtkWindow* window, WebKitWebView* view, std::string_view colour) {
  const std::string text(colour);
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, text.c_str())) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  const std::string css = "window { background-color: " + text + "; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  webkit_web_view_set_background_color(view, &rgba);
}

void Shell::add_window(const WindowSpec& spec, WebKitWebView* view) {
  const std::string label(spec.label);
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_application(window, application_);
  const std::string title(spec.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  if (!spec.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), spec.width, spec.height);
  gtk_window_set_resizable(window, spec.resizable);
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry limits{};
    limits.min_width = spec.min_width;
    limits.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window, spec.decorated);
  gtk_window_set_keep_above(window, spec.keep_above);
  if (spec.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (!spec.background.empty()) paint_before_first_frame(window, view, spec.background);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  windows_.emplace(label, AppWindow{&spec, window, view});
  auto& binding = bindings_.emplace_back(std::make_unique<ViewBinding>(ViewBinding{this, label}));
  g_signal_connect(window, "delete-event", G_CALLBACK(&Shell::on_delete), binding.get());
  g_signal_connect(window, "destroy", G_CALLBACK(&Shell::on_destroy), binding.get());

  if (spec.visible) gtk_widget_show(GTK_WIDGET(window));
}

namespace {

enum CloseAnswer { kKeepDownloads = 1, kStopDownloads = 2 };

}  // namespace

// A native question rather than one on the page: it is the window's close, and it must be
// answered also when the page is busy or has failed. One question for all downloads.
bool Shell::ask_before_closing(AppWindow& main_window) {
  if (close_question_) {
    gtk_window_present(GTK_WINDOW(close_question_));
    return true;
  }
  const size_t unfinished = commands::unfinished_downloads(context_);
  if (unfinished == 0) return false;
  close_question_ = gtk_message_dialog_new(
      main_window.window,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "还有 %zu 个下载未完成", unfinished);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(close_question_), "%s",
                                           "停止这些下载，还是保留它们，下次启动时继续？");
  gtk_window_set_title(GTK_WINDOW(close_question_), "关闭 Vidlark");
  gtk_dialog_add_buttons(GTK_DIALOG(close_question_), "取消", GTK_RESPONSE_CANCEL, "停止下载并退出",
                         kStopDownloads, "保留，下次继续", kKeepDownloads, nullptr);
  // Keeping them loses nothing, so it is what Enter does, and the button says so by its look
  // and by holding the focus.
  gtk_dialog_set_default_response(GTK_DIALOG(close_question_), kKeepDownloads);
  GtkWidget* keep = gtk_dialog_get_widget_for_response(GTK_DIALOG(close_question_), kKeepDownloads);
  gtk_style_context_add_class(gtk_widget_get_style_context(keep), GTK_STYLE_CLASS_SUGGESTED_ACTION);
  gtk_widget_grab_focus(keep);
  g_signal_connect(close_question_, "response",
                   G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer self) {
                     auto* shell = static_cast<Shell*>(self);
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     shell->close_question_ = nullptr;
                     if (response == kKeepDownloads)
                       shell->close_after_downloads(commands::DownloadsOnExit::Keep);
                     if (response == kStopDownloads)
                       shell->close_after_downloads(commands::DownloadsOnExit::Stop);
                   }),
                   this);
  gtk_widget_show(close_question_);
  return true;
}

// The windows go at once; cancelling waits for the jobs to clean up, off the main thread,
// and the application ends after it.
void Shell::close_after_downloads(commands::DownloadsOnExit choice) {
  for (auto& [label, window] : windows_) gtk_widget_hide(GTK_WIDGET(window.window));
  tasks_.spawn([this, choice] {
    commands::end_downloads_for_exit(context_, choice);
    queue_.post([this] { end(); });
  });
}

gboolean Shell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* binding = static_cast<ViewBinding*>(data);
  if (binding->label == commands::kMainWindowLabel) {
    auto* found = binding->shell->find(binding->label);
    if (found && !found->closing_by_request && binding->shell->ask_before_closing(*found))
      return TRUE;
  }
  // Closing the splash before the hand-over would leave a process with only a hidden
  // window; the user asked to close the application, so it ends.
  if (binding->label == commands::kSplashWindowLabel) {
    auto* found = binding->shell->find(binding->label);
    if (found && !found->closing_by_request) binding->shell->end();
  }
  return FALSE;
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
  if (label == commands::kMainWindowLabel || windows_.empty()) end();
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationRequest request{
      .uri = uri ? uri : "",
      .link_click = webkit_navigation_action_get_navigation_type(action) ==
                    WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
      .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      .mouse_button = webkit_navigation_action_get_mouse_button(action),
      .ctrl_or_shift = (webkit_navigation_action_get_modifiers(action) &
                        (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0,
  };
  switch (bridge::choose_navigation(request, bridge::kCustomSchemeOrigin)) {
    case NavigationChoice::Load:
      webkit_policy_decision_use(decision);
      break;
    case NavigationChoice::OpenExternally:
      if (auto opened = platform::open_url(std::string(request.uri)); !opened)
        std::fprintf(stderr, "vidlark: could not open %s: %s\n", uri,
                     opened.error().message().c_str());
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationChoice::Refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

gboolean Shell::on_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* binding = static_cast<ViewBinding*>(data);
  binding->shell->handle_message(binding->label, message, reply);
  return TRUE;
}

void Shell::handle_message(const std::string& label, JSCValue* message,
                           WebKitScriptMessageReply* reply) {
  auto page_reply = std::make_shared<PageReply>(reply, jsc_value_get_context(message));
  AppWindow* source = find(label);
  const char* page_uri = source ? webkit_web_view_get_uri(source->view) : nullptr;
  bridge_.receive(label, page_uri ? page_uri : "", take_string(jsc_value_to_string(message)),
                  [page_reply](const std::string& envelope) { page_reply->send(envelope); });
}

// Answers the chosen path, or null when the user cancels. A file chooser starts on the
// file named before when it still exists, else in the folder named.
void show_chooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& start,
                  commands::Reply reply) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  if (action == GTK_FILE_CHOOSER_ACTION_OPEN &&
      g_file_test(start.c_str(), G_FILE_TEST_IS_REGULAR)) {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), start.c_str());
  } else if (!start.empty()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
  }
  auto* pending = new commands::Reply(std::move(reply));
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<commands::Reply> owned(static_cast<commands::Reply*>(data));
                     Json chosen = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       const std::string path =
                           take_string(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                       if (!path.empty()) chosen = path;
                     }
                     (*owned)(chosen);
                     g_object_unref(dialog);
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void start_window_drag(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void Shell::pick_folder(const std::string& window, const PickFolder& request,
                        commands::Reply reply) {
  AppWindow* source = find(window);
  show_chooser(source ? source->window : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
               request.default_path, std::move(reply));
}

void Shell::pick_file(const std::string& window, const PickFile& request, commands::Reply reply) {
  AppWindow* source = find(window);
  show_chooser(source ? source->window : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
               request.default_path, std::move(reply));
}

commands::Answer Shell::open_url(const OpenUrl& request) {
  if (auto opened = platform::open_url(request.url); !opened)
    return commands::error_text(opened.error());
  return Json(nullptr);
}

// Moving the frameless splash by its page is allowed; the page marks itself as the handle
// and asks on a primary-button press.
commands::Answer Shell::start_drag(const std::string& window) {
  if (AppWindow* source = find(window)) start_window_drag(source->window);
  return Json(nullptr);
}

void Shell::read_clipboard(commands::Reply reply) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_text(
      clipboard,
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<commands::Reply> owned(static_cast<commands::Reply*>(data));
        const bool usable = text && std::strlen(text) <= bridge::kMaxClipboardBytes;
        (*owned)(usable ? Json(text) : Json(nullptr));
      },
      new commands::Reply(std::move(reply)));
}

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
              for (const WindowSpec* spec : bridge::page_load_order(bridge::app_windows()))
                if (auto* found = static_cast<Shell*>(shell)->find(std::string(spec->label)))
                  return found->view;
              return nullptr;
            }),
            self);
      }),
      this);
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
  web_context_ = webkit_web_context_get_default();
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  pass_user_languages(web_context_);
  register_scheme();
  add_application_actions();
  if (options_.automation) start_automation();
  // The views are made and the pages loaded in the bridge's order, the splash first. Its
  // page is asked for as soon as its view exists: starting the web process is the longest
  // step of the start, and the windows are made while it runs, the others in the loop's
  // first turn, long before that page has loaded. The first view starts the web process that
  // the later ones share, and a later page starts loading only once the one before it has
  // finished: the main page's scripts then never hold up the splash's first frame on the
  // one web-process thread, and a related view never takes over the process while it is
  // starting (loaded together, the first page sometimes never loaded).
  pending_pages_ = bridge::page_load_order(bridge::app_windows());
  const WindowSpec& first = *pending_pages_.front();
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
  for (const WindowSpec* spec : pending_pages_) add_window(*spec, make_view(*spec));
  if (options_.on_started) options_.on_started(*this);
}

void Shell::stop_watching_load() {
  if (loading_view_) g_signal_handler_disconnect(loading_view_, loading_handler_);
  loading_view_ = nullptr;
}

void Shell::load_page(const WindowSpec& spec, WebKitWebView* view) {
  loading_view_ = view;
  loading_handler_ =
      g_signal_connect(view, "load-changed", G_CALLBACK(&Shell::on_page_load_changed), this);
  const std::string uri = std::string(bridge::kCustomSchemeOrigin) + std::string(spec.page);
  webkit_web_view_load_uri(view, uri.c_str());
}

void Shell::load_next_page() {
  stop_watching_load();
  create_remaining_windows();  // should a page ever load before the loop has turned
  while (!pending_pages_.empty()) {
    const WindowSpec* spec = pending_pages_.front();
    pending_pages_.erase(pending_pages_.begin());
    if (AppWindow* found = find(std::string(spec->label))) return load_page(*spec, found->view);
    // closed before its turn
  }
}

// A failed load ends with this event too.
void Shell::on_page_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Shell*>(self)->load_next_page();
}

void Shell::activate() {
  if (!started_) {
    started_ = true;
    start();
  } else {
    present_running_window();
  }
}

// The main window once it is shown; before the hand-over, the splash, so that a second
// start never shows the main window early.
void Shell::present_running_window() {
  AppWindow* main_window = find(commands::kMainWindowLabel);
  AppWindow* target = main_window && gtk_widget_get_visible(GTK_WIDGET(main_window->window))
                          ? main_window
                          : find(commands::kSplashWindowLabel);
  if (target) gtk_window_present(target->window);
}

}  // namespace
}  // namespace gtk

namespace {

// The DMA-BUF renderer brings up the GPU stack (EGL) for the first web view even with
// hardware acceleration off, which delays the splash's first frame; the pages draw no
// faster with it. This process draws nothing with GL either: with GTK's GL support off and
// no render node for WebKit to look up (naming none keeps it from starting EGL here to find
// one), it never loads the GL driver, whose renderer alone held about 25 MiB of it. The web
// process draws into shared memory all the same. Set before GTK and the first web process
// start (which inherits them); a value the user set in the environment wins. (The script
// JIT stays on: without it the 10,000-entry list drew about a third slower, although it
// saved memory.)
void prefer_lean_engine() {
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/0);
  setenv("GDK_GL", "disable", /*overwrite=*/0);
  setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", /*overwrite=*/0);
}

}  // namespace

int run_shell(ShellOptions options) {
  prefer_lean_engine();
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
  const bool single = options.single_instance;
  GtkApplication* application = gtk_application_new(
      kAppIdentifier, single ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
  // Lives until the process ends: tasks still running when the last window closes keep
  // their reference to the context.
  auto* shell = new gtk::Shell(std::move(options), application);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<gtk::Shell*>(self)->activate();
                   }),
                   shell);
  return g_application_run(G_APPLICATION(application), 0, nullptr);
}

}  // namespace vidlark::shell

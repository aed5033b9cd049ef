#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/close_splash.hpp"
#include "config/identity.hpp"
#include "platform/platform.hpp"
#include "shell/gtk/bridge_scripts.hpp"
#include "shell/gtk/main_queue.hpp"
#include "shell/navigation.hpp"
#include "shell/windows.hpp"

namespace vidlark::shell {
namespace gtk {
namespace {

constexpr const char* kHandlerName = "vidlark";
constexpr const char* kBridgeWorld = "vidlark-bridge";
constexpr const char* kPickFolder = "shell:pick_folder";
constexpr const char* kOpenUrl = "shell:open_url";
constexpr const char* kStartDrag = "shell:start_drag";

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

  void send(const commands::Answer& answer) {
    Json envelope = Json::object();
    if (answer) {
      envelope["ok"] = *answer;
    } else {
      envelope["error"] = answer.error();
    }
    const std::string text = write_compact_json(envelope);
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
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

// Events reach the pages in batches: everything emitted until the main loop's next turn
// travels in one script evaluation per page.
class EventBroadcaster : public EventSink {
 public:
  explicit EventBroadcaster(Shell& shell) : shell_(shell) {}
  void emit(std::string_view event, const Json& payload) override;

 private:
  void flush();

  Shell& shell_;
  std::mutex mutex_;
  std::string batch_;  // "[name,payload],[name,payload]…"
  bool scheduled_ = false;
};

class WindowRequests : public commands::WindowHost {
 public:
  explicit WindowRequests(Shell& shell) : shell_(shell) {}
  void close_window(std::string_view label) override;
  void show_window(std::string_view label) override;

 private:
  Shell& shell_;
};

class Shell : public ShellControl {
 public:
  explicit Shell(ShellOptions options)
      : options_(std::move(options)),
        events_(*this),
        windows_host_(*this),
        context_{options_.config, events_, tasks_, windows_host_} {}

  bool start();

  void run_script(std::string label, std::string script) override {
    queue_.post([this, label = std::move(label), script = std::move(script)] {
      if (auto* found = find(label)) evaluate(found->view, script);
    });
  }
  void quit() override {
    queue_.post([] { gtk_main_quit(); });
  }
  Json window_states() const override;

  MainQueue& queue() { return queue_; }
  void broadcast(const std::string& script) {
    for (auto& [label, window] : windows_) evaluate(window.view, script);
  }
  void close_window(const std::string& label);
  void show_window(const std::string& label);

 private:
  static void evaluate(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  AppWindow* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : &it->second;
  }

  void register_scheme();
  WebKitSettings* make_settings() const;
  WebKitUserContentManager* make_content_manager(const std::string& label);
  void create_window(const WindowSpec& spec);
  void handle_message(const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply);
  void handle_shell_command(AppWindow& source, const std::string& command, const Json& args,
                            std::shared_ptr<PageReply> reply);
  void window_destroyed(const std::string& label);
  void start_automation();

  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer binding);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer binding);
  static void on_destroy(GtkWidget*, gpointer binding);

  ShellOptions options_;
  MainQueue queue_;
  EventBroadcaster events_;
  WindowRequests windows_host_;
  TaskRunner tasks_;
  commands::AppContext context_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, AppWindow> windows_;
  std::vector<std::unique_ptr<ViewBinding>> bindings_;
};

void EventBroadcaster::emit(std::string_view event, const Json& payload) {
  Json entry = Json::array({event, payload});
  std::string text = write_compact_json(entry);
  std::lock_guard lock(mutex_);
  if (!batch_.empty()) batch_ += ',';
  batch_ += text;
  if (scheduled_) return;
  scheduled_ = true;
  shell_.queue().post([this] { flush(); });
}

void EventBroadcaster::flush() {
  std::string batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(batch_);
    scheduled_ = false;
  }
  shell_.broadcast("window.__VIDLARK__ && window.__VIDLARK__.deliver([" + batch + "]);");
}

void WindowRequests::close_window(std::string_view label) {
  shell_.queue().post([this, label = std::string(label)] { shell_.close_window(label); });
}

void WindowRequests::show_window(std::string_view label) {
  shell_.queue().post([this, label = std::string(label)] { shell_.show_window(label); });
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
  const Asset* asset = resolve_asset(assets, path.empty() ? "/" : path);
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
  const std::string content_type(content_type_for(asset->path));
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
  const std::string scheme(kAppScheme);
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

void Shell::create_window(const WindowSpec& spec) {
  const std::string label(spec.label);
  WebKitUserContentManager* manager = make_content_manager(label);
  WebKitSettings* settings = make_settings();
  // The splash view is related to the main one, so both pages share one web process.
  AppWindow* main_window = find(commands::kMainWindowLabel);
  WebKitWebView* view =
      main_window
          ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main_window->view,
                                         "user-content-manager", manager, "settings", settings,
                                         "is-controlled-by-automation", options_.automation,
                                         nullptr))
          : WEBKIT_WEB_VIEW(g_object_new(
                WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", manager,
                "settings", settings, "is-controlled-by-automation", options_.automation, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), nullptr);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const std::string title(spec.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  if (!spec.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), spec.width, spec.height);
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorated);
  gtk_window_set_keep_above(window, spec.keep_above);
  if (spec.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  windows_.emplace(label, AppWindow{&spec, window, view});
  auto& binding = bindings_.emplace_back(std::make_unique<ViewBinding>(ViewBinding{this, label}));
  g_signal_connect(window, "delete-event", G_CALLBACK(&Shell::on_delete), binding.get());
  g_signal_connect(window, "destroy", G_CALLBACK(&Shell::on_destroy), binding.get());

  const std::string uri = std::string(kAppOrigin) + std::string(spec.page);
  webkit_web_view_load_uri(view, uri.c_str());
  if (spec.visible) gtk_widget_show(GTK_WIDGET(window));
}

gboolean Shell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* binding = static_cast<ViewBinding*>(data);
  // Closing the splash before the hand-over would leave a process with only a hidden
  // window; the user asked to close the application, so it ends.
  if (binding->label == commands::kSplashWindowLabel) {
    auto* found = binding->shell->find(binding->label);
    if (found && !found->closing_by_request) gtk_main_quit();
  }
  return FALSE;
}

void Shell::on_destroy(GtkWidget*, gpointer data) {
  auto* binding = static_cast<ViewBinding*>(data);
  binding->shell->window_destroyed(binding->label);
}

void Shell::window_destroyed(const std::string& label) {
  windows_.erase(label);
  if (label == commands::kMainWindowLabel || windows_.empty()) gtk_main_quit();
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
  switch (choose_navigation(request)) {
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
  if (!page_uri || !is_app_url(page_uri)) {
    page_reply->send(
        std::unexpected(std::string("messages are accepted only from the application's pages")));
    return;
  }
  Json request;
  try {
    request = Json::parse(take_string(jsc_value_to_string(message)));
  } catch (const Json::exception&) {
  }
  if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) {
    page_reply->send(std::unexpected(std::string("malformed invocation")));
    return;
  }
  const std::string command = request["command"].get<std::string>();
  Json args =
      request.contains("args") && !request["args"].is_null() ? request["args"] : Json::object();
  if (command.starts_with("shell:")) {
    handle_shell_command(*source, command, args, page_reply);
    return;
  }
  // The reply moves its reference onto the main thread, so the last release of the
  // WebKit reply object never happens on a task thread.
  commands::Reply answer = [this, page_reply](commands::Answer result) mutable {
    auto owned = std::move(page_reply);
    if (MainQueue::on_main_thread()) {
      owned->send(result);
    } else {
      queue_.post([owned = std::move(owned), result = std::move(result)] { owned->send(result); });
    }
  };
  if (!commands::dispatch(context_, command, std::move(args), answer, *options_.commands))
    page_reply->send(std::unexpected(commands::command_not_found(command)));
}

void pick_folder(GtkWindow* parent, const std::string& start, std::shared_ptr<PageReply> reply) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
  auto* pending = new std::shared_ptr<PageReply>(std::move(reply));
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<std::shared_ptr<PageReply>> owned(
                         static_cast<std::shared_ptr<PageReply>*>(data));
                     Json chosen = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       const std::string path =
                           take_string(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                       if (!path.empty()) chosen = path;
                     }
                     (*owned)->send(chosen);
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

void Shell::handle_shell_command(AppWindow& source, const std::string& command, const Json& args,
                                 std::shared_ptr<PageReply> reply) {
  if (command == kPickFolder) {
    const auto start =
        args.is_object() && args.contains("defaultPath") && args["defaultPath"].is_string()
            ? args["defaultPath"].get<std::string>()
            : std::string();
    pick_folder(source.window, start, std::move(reply));
  } else if (command == kOpenUrl) {
    const auto url = args.is_object() && args.contains("url") && args["url"].is_string()
                         ? args["url"].get<std::string>()
                         : std::string();
    if (!is_external_url(url)) {
      reply->send(std::unexpected("not allowed to open " + url));
    } else if (auto opened = platform::open_url(url); !opened) {
      reply->send(std::unexpected(opened.error().message()));
    } else {
      reply->send(Json(nullptr));
    }
  } else if (command == kStartDrag) {
    // Moving the frameless splash by its page is allowed; the page marks itself as the
    // handle and asks on a primary-button press.
    start_window_drag(source.window);
    reply->send(Json(nullptr));
  } else {
    reply->send(std::unexpected(commands::command_not_found(command)));
  }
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
            G_CALLBACK(+[](WebKitAutomationSession*, gpointer shell) -> WebKitWebView* {
              auto* found = static_cast<Shell*>(shell)->find(commands::kMainWindowLabel);
              if (!found) found = static_cast<Shell*>(shell)->find(commands::kSplashWindowLabel);
              return found ? found->view : nullptr;
            }),
            self);
      }),
      this);
}

bool Shell::start() {
  web_context_ = webkit_web_context_get_default();
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_scheme();
  if (options_.automation) start_automation();
  for (const auto& spec : app_windows()) create_window(spec);
  if (options_.on_started) options_.on_started(*this);
  return true;
}

}  // namespace
}  // namespace gtk

int run_shell(ShellOptions options) {
  g_set_prgname("vidlark");
  g_set_application_name(kProductName);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("vidlark: cannot open the display\n", stderr);
    return 1;
  }
  gtk_window_set_default_icon_name("vidlark");
  // Lives until the process ends: tasks still running when the last window closes keep
  // their reference to the context.
  auto* shell = new gtk::Shell(std::move(options));
  if (!shell->start()) return 1;
  gtk_main();
  return 0;
}

}  // namespace vidlark::shell

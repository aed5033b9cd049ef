// The web views and their windows: the engine settings, the bridge's scripts and message
// handler, navigation, and each window made from its entry in the window table.

#include <cstdio>

#include "bridge/navigation.hpp"
#include "platform/platform.hpp"
#include "shell/gtk/bridge_scripts.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace vidlark::shell::gtk {
namespace {

constexpr const char* kHandlerName = "vidlark";
constexpr const char* kBridgeWorld = "vidlark-bridge";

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

}  // namespace

void Shell::broadcast(const std::string& script) {
  for (auto& [label, window] : windows_)
    webkit_web_view_evaluate_javascript(window.view, script.data(),
                                        static_cast<gssize>(script.size()), kBridgeWorld, nullptr,
                                        nullptr, nullptr, nullptr);
}

ViewBinding* Shell::bind(const std::string& label) {
  return bindings_.emplace_back(std::make_unique<ViewBinding>(ViewBinding{this, label})).get();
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
  g_signal_connect(manager, "script-message-with-reply-received::vidlark",
                   G_CALLBACK(&Shell::on_message), bind(label));
  return manager;
}

WebKitWebView* Shell::make_view(const bridge::WindowSpec& spec) {
  const std::string label(spec.label);
  WebKitUserContentManager* manager = make_content_manager(label);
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
  watch_web_process(view, bind(label));
  return view;
}

void Shell::add_window(const bridge::WindowSpec& spec, WebKitWebView* view) {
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
  ViewBinding* binding = bind(label);
  g_signal_connect(window, "delete-event", G_CALLBACK(&Shell::on_delete), binding);
  g_signal_connect(window, "destroy", G_CALLBACK(&Shell::on_destroy), binding);

  // The start at login keeps every window hidden until the hand-over decides.
  if (spec.visible && !windows_host_.hidden_start()) gtk_widget_show(GTK_WIDGET(window));
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bridge::NavigationRequest request{
      .uri = uri ? uri : "",
      .link_click = webkit_navigation_action_get_navigation_type(action) ==
                    WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
      .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      .mouse_button = webkit_navigation_action_get_mouse_button(action),
      .ctrl_or_shift = (webkit_navigation_action_get_modifiers(action) &
                        (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0,
  };
  switch (bridge::choose_navigation(request, bridge::kCustomSchemeOrigin)) {
    case bridge::NavigationChoice::Load:
      webkit_policy_decision_use(decision);
      break;
    case bridge::NavigationChoice::OpenExternally:
      if (auto opened = platform::open_url(std::string(request.uri)); !opened)
        std::fprintf(stderr, "vidlark: could not open %s: %s\n", uri,
                     opened.error().message().c_str());
      webkit_policy_decision_ignore(decision);
      break;
    case bridge::NavigationChoice::Refuse:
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

}  // namespace vidlark::shell::gtk

// The baseline: the least a GTK + WebKitGTK program does to show one page from a custom
// scheme. It reports like the probe host ({"frame"}, {"mounted"}) and delivers events
// the plain way, one script evaluation per event ("burst N" on standard input).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr const char* kPage =
    R"html(<!doctype html><html><head><meta charset="UTF-8"><title>bare</title>
<style>body{font-family:sans-serif;display:flex;align-items:center;justify-content:center;height:100vh;margin:0}</style>
</head><body><div id="app"><h1>Vidlark - 视频下载</h1></div><script>
const post = (v) => window.webkit.messageHandlers.bare.postMessage(JSON.stringify(v));
document.addEventListener('DOMContentLoaded', () => post({ mounted: location.pathname }));
addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => post({ frame: location.pathname }))));
let expected = 0, seen = 0;
window.expectEvents = (n) => { expected = n; seen = 0; };
window.deliverEvent = (event, payload) => { if (++seen === expected) post({ delivered: seen }); };
</script></body></html>)html";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)),
                                   "text/html");
  g_object_unref(stream);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("{\"report\":%s}\n", text);
  std::fflush(stdout);
  g_free(text);
}

struct Burst {
  WebKitWebView* view;
  long count;
};

gboolean send_burst(gpointer data) {
  auto* burst = static_cast<Burst*>(data);
  const std::string expect = "expectEvents(" + std::to_string(burst->count) + ")";
  webkit_web_view_evaluate_javascript(burst->view, expect.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  for (long i = 0; i < burst->count; ++i) {
    const std::string script = "deliverEvent('bench', {\"seq\":" + std::to_string(i) + "})";
    webkit_web_view_evaluate_javascript(burst->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  delete burst;
  return G_SOURCE_REMOVE;
}

// The splash's size unless VIDLARK_BARE_SIZE asks for another ("1300x900"): memory when idle
// is compared at the size of the window that is then shown.
std::pair<int, int> window_size() {
  int width = 400, height = 300;
  if (const char* size = std::getenv("VIDLARK_BARE_SIZE"))
    std::sscanf(size, "%dx%d", &width, &height);
  return {width, height};
}

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "bare");
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "bare");
  g_signal_connect(manager, "script-message-received::bare", G_CALLBACK(on_message), nullptr);
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const auto [width, height] = window_size();
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, "bare://localhost/");
  gtk_widget_show_all(window);
  std::thread([view] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.rfind("burst ", 0) == 0)
        g_idle_add(send_burst, new Burst{view, std::stol(line.substr(6))});
    }
    g_idle_add(
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }).detach();
  gtk_main();
  std::fflush(stdout);
  std::_Exit(0);
}

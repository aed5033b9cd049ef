// The pages load one after another, in the bridge's order: a later page starts only once
// the one before it has finished (or failed). The main page's scripts then never hold up the
// splash's first frame on the one web-process thread, and a related view never takes over
// the process while it is starting (loaded together, the first page sometimes never loaded).
// Pages loaded again after a failed web process keep the same order.

#include <algorithm>

#include "bridge/navigation.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell_core/language.hpp"

namespace vidlark::shell::gtk {

void Shell::stop_watching_load() {
  if (loading_view_) g_signal_handler_disconnect(loading_view_, loading_handler_);
  loading_view_ = nullptr;
}

void Shell::load_page(const bridge::WindowSpec& spec, WebKitWebView* view) {
  loading_view_ = view;
  loading_handler_ =
      g_signal_connect(view, "load-changed", G_CALLBACK(&Shell::on_page_load_changed), this);
  const std::string uri =
      std::string(bridge::kCustomSchemeOrigin) +
      bridge::page_address(spec, shell_core::language_tag(shell_core::current_language()));
  webkit_web_view_load_uri(view, uri.c_str());
}

void Shell::load_next_page() {
  stop_watching_load();
  create_remaining_windows();  // should a page ever load before the loop has turned
  while (!pending_pages_.empty()) {
    const bridge::WindowSpec* spec = pending_pages_.front();
    pending_pages_.erase(pending_pages_.begin());
    if (AppWindow* found = find(std::string(spec->label))) return load_page(*spec, found->view);
    // closed before its turn
  }
}

void Shell::load_again_in_turn(const bridge::WindowSpec& spec) {
  if (std::ranges::find(pending_pages_, &spec) == pending_pages_.end())
    pending_pages_.push_back(&spec);
  const auto order = bridge::page_load_order(bridge::app_windows());
  std::ranges::stable_sort(pending_pages_, {}, [&order](const bridge::WindowSpec* pending) {
    return std::ranges::find(order, pending) - order.begin();
  });
  if (!loading_view_) load_next_page();
}

// A failed load ends with this event too.
void Shell::on_page_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Shell*>(self)->load_next_page();
}

}  // namespace vidlark::shell::gtk

#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::bridge {

// A window as the application configures it; sizes are logical pixels of the inner area.
struct WindowSpec {
  std::string_view label;
  std::string_view title;
  std::string_view page;
  int width;
  int height;
  // The smallest size a resizable window may be given (0: no limit); below it the pages'
  // layout would no longer hold.
  int min_width;
  int min_height;
  bool visible;
  bool decorated;
  bool resizable;
  bool centred;
  bool keep_above;
  // The colour the page paints its whole window with in every theme ("#rrggbb"), for the
  // window to show before the page's first frame; empty where the colour follows the theme.
  std::string_view background = {};
  // The page paints its first frame from static markup, before a script could ask for the
  // settings: the shell names the language in its address, so that frame is already in it.
  bool language_in_address = false;
};

// What a shell loads for `spec` below the origin: its page, with "?lang=<tag>" where the
// page is told its language ("zh-CN" or "en").
std::string page_address(const WindowSpec& spec, std::string_view language_tag);

// In the order the application lists them: the hidden main window first, then the splash.
std::span<const WindowSpec> app_windows();

// The order in which a shell creates the web views and loads the pages: the windows shown at
// start first, each group in table order. One web process runs every page's scripts, so a
// hidden page that loads at the same time delays what the user sees; a shell starts each
// page once the one before it has finished loading.
std::vector<const WindowSpec*> page_load_order(std::span<const WindowSpec> windows);

}  // namespace vidlark::bridge

#include "bridge/app_windows.hpp"

#include "commands/close_splash.hpp"
#include "config/identity.hpp"

namespace vidlark::bridge {

std::span<const WindowSpec> app_windows() {
  static constexpr WindowSpec kWindows[] = {
      {.label = commands::kMainWindowLabel,
       .title = kMainWindowTitle,
       .page = "/",
       .width = 1300,
       .height = 900,
       .min_width = 720,
       .min_height = 560,
       .visible = false,
       .decorated = true,
       .resizable = true,
       .centred = false,
       .keep_above = false},
      {.label = commands::kSplashWindowLabel,
       .title = "Vidlark Loading",
       .page = "/splashscreen.html",
       .width = 400,
       .height = 300,
       .min_width = 0,
       .min_height = 0,
       .visible = true,
       .decorated = false,
       .resizable = false,
       .centred = true,
       .keep_above = true,
       .background = "#ffffff",
       .language_in_address = true},
  };
  return kWindows;
}

std::string page_address(const WindowSpec& spec, std::string_view language_tag) {
  std::string address(spec.page);
  if (spec.language_in_address) address.append("?lang=").append(language_tag);
  return address;
}

std::vector<const WindowSpec*> page_load_order(std::span<const WindowSpec> windows) {
  std::vector<const WindowSpec*> order;
  for (const bool visible : {true, false})
    for (const WindowSpec& spec : windows)
      if (spec.visible == visible) order.push_back(&spec);
  return order;
}

}  // namespace vidlark::bridge

#pragma once

#include <string>
#include <string_view>

namespace vidlark::commands {

// The window operations that commands need from the shell. All may be called from any
// thread; the shell carries them to its event loop and performs them in call order.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void close_window(std::string_view label) = 0;  // absent windows are skipped
  virtual void show_window(std::string_view label) = 0;
  // Ends the application, whichever windows are open.
  virtual void quit_application() = 0;

  // A desktop notification; activating it brings the main window to the front. A later one
  // with the same id replaces it. A shell that has none ignores it.
  // `title_key` names the title in the native catalogues, so that it is in the language the
  // user chose; `title` is its Chinese text, for a host without them.
  struct Notification {
    std::string id;
    std::string title;
    std::string body;
    std::string title_key{};
  };
  virtual void notify(const Notification& notification) { (void)notification; }

  // The language setting was saved ("system", "zh-CN", "en"): every native text from now on
  // (dialogs, boxes, notifications) is in that language.
  virtual void language_changed(std::string_view setting) { (void)setting; }
};

}  // namespace vidlark::commands

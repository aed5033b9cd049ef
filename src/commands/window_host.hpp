#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vidlark::commands {

// The window operations that commands need from the shell. All may be called from any
// thread; the shell carries them to its event loop and performs them in call order.
// The catalogue key of the notification that a subscription's check queued new videos.
inline constexpr std::string_view kNewVideosNotification = "notifications.newVideos";
inline constexpr std::string_view kQueueDoneNotification = "notifications.queueDone";
inline constexpr std::string_view kDownloadFinishedNotification = "notifications.downloadFinished";
inline constexpr std::string_view kDownloadFailedNotification = "notifications.downloadFailed";
// The catalogue key of why the system is kept awake, as the system lists it.
inline constexpr std::string_view kAwakeReasonText = "power.awakeReason";

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void close_window(std::string_view label) = 0;  // absent windows are skipped
  virtual void show_window(std::string_view label) = 0;
  // Ends the application, whichever windows are open.
  virtual void quit_application() = 0;

  // The screen a notification's activation brings the main window up on.
  enum class Screen { Download, Subscriptions };

  // A desktop notification; activating it brings the main window to the front on its
  // screen. A later one with the same id replaces it. A shell that has none ignores it. With
  // `words`, the shell says it in the user's language from its catalogue (`<words>.title`,
  // `<words>.body`, filled in with `values`); `title` and `body` are then what a host without
  // catalogues shows.
  struct Notification {
    std::string id;
    std::string title;
    std::string body;
    Screen screen = Screen::Download;
    std::string words{};
    std::map<std::string, std::string> values{};
  };
  virtual void notify(const Notification& notification) { (void)notification; }

  // The text of catalogue key `key` in the user's language, for words the system shows on
  // the application's behalf (why it is kept awake); empty from a host without catalogues.
  virtual std::string native_text(std::string_view key) const {
    (void)key;
    return {};
  }

  // The language setting was saved ("system", "zh-CN", "en"): every native text from now on
  // (dialogs, boxes, notifications) is in that language.
  virtual void language_changed(std::string_view setting) { (void)setting; }

  // The start-up's check of the tools failed. The splash says why and offers to try again,
  // so a start that keeps its windows hidden (at login) must show it after all.
  virtual void start_up_failed() {}
};

}  // namespace vidlark::commands

#pragma once

#include <array>
#include <string_view>

#include "util/json.hpp"

namespace vidlark {

inline constexpr const char* kDownloadProgressEvent = "download-progress";
inline constexpr const char* kDownloadLogEvent = "download-log";
inline constexpr const char* kToolInstallProgressEvent = "tool-install-progress";
// Addresses from outside the window wait for the main page (shell:take_received_links).
inline constexpr const char* kLinksReceivedEvent = "links-received";
// The queue worked itself empty and the user chose to sleep or power off: the page counts down.
inline constexpr const char* kQueueEmptiedEvent = "queue-emptied";
// The main window comes up on a screen ({"screen": "home" | "subscriptions"}): a notification
// about it was clicked.
inline constexpr const char* kShowScreenEvent = "show-screen";
// The settings file changed outside the pages (the close question's remembered answer): a page
// holding the settings reads them again before it saves them.
inline constexpr const char* kSettingsChangedEvent = "settings-changed";

// Every event a page can listen to. The pages' declaration of the protocol
// (ui/src/protocol.json) names the same events; a bridge test holds the two together.
inline constexpr std::array<std::string_view, 7> kEventNames = {
    kDownloadProgressEvent, kDownloadLogEvent,  kToolInstallProgressEvent, kLinksReceivedEvent,
    kQueueEmptiedEvent,     kShowScreenEvent,   kSettingsChangedEvent};

// Broadcasts a named event to every page. Callable from any thread; events from one
// thread arrive in the order they were emitted.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace vidlark

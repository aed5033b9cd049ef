#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "downloader/subscriptions.hpp"
#include "storage/ytdlp_settings.hpp"
#include "util/events.hpp"

namespace vidlark::downloader {

// The log id of what checks report.
inline constexpr std::string_view kSubscriptionsLogId = "Subscriptions";

// Looks at followed feeds, now or when they fall due, with at most two listings at a time
// whoever asks, and hands what is new to the download queue.
class SubscriptionChecker {
 public:
  struct Hooks {
    // The feed's listing: the newest `newest` entries, or all of them. Unset: yt-dlp's.
    std::function<Result<PlaylistMetadata>(const Subscription&, std::optional<int> newest)> list;
    // Queues one new entry with the subscription's options.
    std::function<void(const Subscription&, const VideoMetadata& entry)> enqueue;
    // The addresses of the downloads queued already, so an entry never goes in twice.
    std::function<std::set<std::string>()> queued_urls;
    // After a check that queued something.
    std::function<void(const Subscription&, int queued)> announce;
    std::function<storage::YtdlpSettings()> settings;
  };

  SubscriptionChecker(EventSink& events, Hooks hooks);
  // Stops the background checks, waiting for those under way.
  ~SubscriptionChecker();
  SubscriptionChecker(const SubscriptionChecker&) = delete;
  SubscriptionChecker& operator=(const SubscriptionChecker&) = delete;

  // Checks the due subscriptions from now on, those overdue first within a minute.
  void start_background();
  // Checks one now, waiting for a free listing and for a check of it under way (whose new
  // entries this one then finds seen); answers it as stored after the check.
  Result<Subscription> check(const std::string& id);
  // A subscription was added, edited or removed: its time is planned again.
  void changed(const std::string& id);
  // When the background checks will look at it next, if they will.
  std::optional<Timestamp> planned(const Subscription& subscription);

 private:
  Result<Subscription> check_alone(const std::string& id);
  Result<PlaylistMetadata> list(const Subscription& subscription, std::optional<int> newest);
  void work();
  std::optional<std::string> take_due(std::chrono::system_clock::time_point& wake);

  EventSink& events_;
  Hooks hooks_;
  std::counting_semaphore<2> listings_{2};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, Timestamp> planned_;
  std::set<std::string> checking_;  // in check(): one check of a subscription at a time
  std::set<std::string> claimed_;   // taken by a background worker
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// yt-dlp's flat listing of a feed, with the settings' cookies and proxy.
Result<PlaylistMetadata> list_feed(const Subscription& subscription, std::optional<int> newest,
                                   const storage::YtdlpSettings& settings);

}  // namespace vidlark::downloader

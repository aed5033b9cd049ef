#include "downloader/subscription_checker.hpp"

#include <algorithm>

#include "downloader/events.hpp"
#include "downloader/follow_errors.hpp"
#include "downloader/ytdlp_errors.hpp"
#include "storage/download_archive.hpp"
#include "util/utf8.hpp"

namespace vidlark::downloader {
namespace {

using Clock = std::chrono::system_clock;
// The background checks look at the list again at least this often, so a subscription
// changed by another instance is not missed for long.
constexpr auto kLongestSleep = std::chrono::seconds(30);

void log(EventSink& events, std::string message, const char* level, std::string_view code,
         ErrorParams params) {
  emit_log(events, {std::string(kSubscriptionsLogId), std::move(message), level, std::string(code),
                    std::move(params)});
}

bool downloaded_before(const VideoMetadata& entry) {
  const std::string key = storage::archive_key(entry.extractor.value_or(""), entry.id);
  if (key.empty()) return false;
  const auto marks = storage::archive_marks({key});
  return marks && marks->front().downloaded;
}

Status record_failure(const std::string& id, const Error& failure) {
  const std::string& reason = failure.message();
  return update_subscriptions([&](std::vector<Subscription>& list) {
    for (auto& s : list) {
      if (s.id != id) continue;
      s.last_check = Timestamp::now();
      s.last_outcome = is_rate_limited(reason) ? CheckOutcome::RateLimited : CheckOutcome::Failed;
      ++s.failures_in_row;
      s.last_error = reason;
      s.last_error_code = failure.code();
      s.last_error_params = failure.params();
    }
  });
}

Result<Subscription> find(const std::string& id) {
  auto list = load_subscriptions();
  if (!list) return std::unexpected(list.error());
  for (auto& s : *list) {
    if (s.id == id) return std::move(s);
  }
  return std::unexpected(no_such_subscription());
}

}  // namespace

Result<PlaylistMetadata> list_feed(const Subscription& subscription, std::optional<int> newest,
                                   const storage::YtdlpSettings& settings) {
  if (auto checked = check_address(subscription.url); !checked)
    return std::unexpected(checked.error());
  auto answer = ask_ytdlp(settings, [&](const auto& quickjs, const auto& access) {
    return listing_arguments(quickjs, subscription.url, newest, subscription.filters, access);
  });
  if (!answer) return std::unexpected(answer.error());
  if (!answer->succeeded) {
    std::string said(trim_unicode_whitespace(answer->said));
    auto failure = ytdlp_failure(said);
    return std::unexpected(Error(std::move(said), std::move(failure.code),
                                 std::move(failure.params), std::move(failure.detail)));
  }
  auto parsed = parse_metadata_output(answer->out);
  if (!parsed) return std::unexpected(parsed.error());
  if (auto* playlist = std::get_if<PlaylistMetadata>(&*parsed)) return std::move(*playlist);
  auto& video = std::get<VideoMetadata>(*parsed);
  return PlaylistMetadata{video.id, video.title, {video}};
}

SubscriptionChecker::SubscriptionChecker(EventSink& events, Hooks hooks)
    : events_(events), hooks_(std::move(hooks)) {}

SubscriptionChecker::~SubscriptionChecker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void SubscriptionChecker::start_background() {
  std::lock_guard lock(mutex_);
  if (!workers_.empty() || stopping_) return;
  for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { work(); });
}

void SubscriptionChecker::changed(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    planned_.erase(id);
  }
  wake_.notify_all();
}

std::optional<Timestamp> SubscriptionChecker::planned(const Subscription& subscription) {
  const auto due = next_check_at(schedule_state(subscription));
  if (!due) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto [at, added] = planned_.try_emplace(subscription.id);
  if (added)
    at->second =
        planned_check_at(*due, Timestamp::now(), std::hash<std::string>{}(subscription.id));
  return at->second;
}

Result<PlaylistMetadata> SubscriptionChecker::list(const Subscription& subscription,
                                                   std::optional<int> newest) {
  listings_.acquire();
  struct Release {
    std::counting_semaphore<2>& slots;
    ~Release() { slots.release(); }
  } release{listings_};
  if (hooks_.list) return hooks_.list(subscription, newest);
  return list_feed(subscription, newest,
                   hooks_.settings ? hooks_.settings() : storage::YtdlpSettings{});
}

Result<Subscription> SubscriptionChecker::check(const std::string& id) {
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return !checking_.contains(id); });
    checking_.insert(id);
  }
  struct Done {
    SubscriptionChecker& checker;
    const std::string& id;
    ~Done() {
      {
        std::lock_guard lock(checker.mutex_);
        checker.checking_.erase(id);
      }
      checker.wake_.notify_all();
    }
  } done{*this, id};
  return check_alone(id);
}

Result<Subscription> SubscriptionChecker::check_alone(const std::string& id) {
  auto subscription = find(id);
  if (!subscription) return subscription;
  // Only the first check lists everything; later ones stop at the newest entries, of which
  // those before the first one already seen are new.
  const bool first = subscription->seen.empty();
  auto listed = list(*subscription, first ? std::nullopt : std::optional(kNewestEntries));
  if (!listed) {
    const std::string reason = listed.error().message();
    log(events_, "订阅「" + subscription->name + "」检查失败：" + reason, "error", kCheckFailedCode,
        {{"name", subscription->name}, {"reason", reason}});
    if (auto recorded = record_failure(id, listed.error()); !recorded)
      return std::unexpected(recorded.error());
    changed(id);
    return find(id);
  }
  const std::set<std::string> seen(subscription->seen.begin(), subscription->seen.end());
  const auto fresh = unseen_entries(listed->entries, seen);
  int queued = 0;
  if (!subscription->first_check_marks_seen) {
    const auto waiting = hooks_.queued_urls ? hooks_.queued_urls() : std::set<std::string>{};
    for (const auto& entry : fresh) {
      if (!entry.url || !check_address(*entry.url) || waiting.contains(*entry.url) ||
          downloaded_before(entry))
        continue;
      if (hooks_.enqueue) hooks_.enqueue(*subscription, entry);
      ++queued;
    }
  }
  // Queued first, marked seen after: a check cut short queues the same entries again, and
  // the queue's own list keeps them from going in twice.
  auto stored = update_subscriptions([&](std::vector<Subscription>& list) {
    for (auto& s : list) {
      if (s.id != id) continue;
      for (const auto& entry : fresh) s.seen.push_back(entry_key(entry));
      if (s.name.empty()) s.name = listed->title;
      s.first_check_marks_seen = false;
      s.last_check = Timestamp::now();
      s.last_outcome = CheckOutcome::Found;
      s.failures_in_row = 0;
      s.last_error.clear();
      s.last_error_code.clear();
      s.last_error_params.clear();
      s.last_found = queued;
      s.total_found += queued;
    }
  });
  if (!stored) return std::unexpected(stored.error());
  changed(id);
  if (queued > 0) {
    const std::string count = std::to_string(queued);
    log(events_, "订阅「" + subscription->name + "」有 " + count + " 个新视频", "info",
        kNewVideosCode, {{"name", subscription->name}, {"count", count}});
    if (hooks_.announce) hooks_.announce(*subscription, queued);
  }
  return find(id);
}

std::optional<std::string> SubscriptionChecker::take_due(Clock::time_point& wake) {
  auto list = load_subscriptions();
  wake = Clock::now() + kLongestSleep;
  if (!list) return std::nullopt;
  const Timestamp now = Timestamp::now();
  for (const auto& s : *list) {
    const auto at = planned(s);
    std::lock_guard lock(mutex_);
    if (!at || checking_.contains(s.id) || claimed_.contains(s.id)) continue;
    if (*at <= now) {
      claimed_.insert(s.id);
      return s.id;
    }
    wake = std::min(wake, Clock::time_point(at->seconds));
  }
  return std::nullopt;
}

void SubscriptionChecker::work() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    Clock::time_point wake;
    if (auto due = take_due(wake)) {
      (void)check(*due);
      std::lock_guard lock(mutex_);
      claimed_.erase(*due);
      continue;
    }
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, wake, [&] { return stopping_; });
  }
}

}  // namespace vidlark::downloader

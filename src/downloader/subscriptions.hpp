#pragma once

// Followed channels and playlists (subscriptions.json): what each one downloads, when it is
// looked at, what it has seen, and how its last check went.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "downloader/check_schedule.hpp"
#include "downloader/download_job.hpp"
#include "downloader/match_filters.hpp"
#include "downloader/metadata.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

inline constexpr const char* kSubscriptionsFile = "subscriptions.json";
// A check after the first asks for no more than the newest this many entries.
inline constexpr int kNewestEntries = 50;

struct Subscription {
  std::string id;
  std::string url;
  std::string name;
  DownloadOptions options;
  CheckInterval interval = CheckInterval::Daily;
  EntryFilters filters;
  bool paused = false;
  // Until the first check has run: whether the entries it finds are only marked seen
  // ("from now on") rather than downloaded.
  bool first_check_marks_seen = false;
  Timestamp added_at;
  std::optional<Timestamp> last_check;
  CheckOutcome last_outcome = CheckOutcome::None;
  int failures_in_row = 0;
  std::string last_error;  // in words; "" after a check that went well
  // What the page words the last error by; none in files of earlier versions, and for a
  // failure without a code.
  std::string last_error_code;
  ErrorParams last_error_params;
  int last_found = 0;  // new entries the last check queued
  int total_found = 0;
  std::vector<std::string> seen;  // entry keys (see entry_key), in the order first seen
  bool operator==(const Subscription&) const = default;
};

Json to_json(const Subscription& subscription);
const schema::TypePtr& subscription_list_schema();
std::vector<Subscription> subscription_list_from_checked(const Json& json);

Result<std::vector<Subscription>> load_subscriptions();
// Changes the list under the file's locks; `change` may add, edit and remove.
Status update_subscriptions(const std::function<void(std::vector<Subscription>&)>& change);

ScheduleState schedule_state(const Subscription& subscription);

// What names an entry among those a subscription has seen: its id, or without one its
// address; "" for an entry that has neither.
std::string entry_key(const VideoMetadata& entry);

// The entries of a listing, newest first, that come before the first one already seen:
// all of them while nothing is seen. Entries without a key are left out.
std::vector<VideoMetadata> unseen_entries(const std::vector<VideoMetadata>& listed,
                                          const std::set<std::string>& seen);

// The flat listing of a feed: the newest `newest` entries, or all of them without a bound,
// passed through the subscription's filters.
std::vector<std::string> listing_arguments(const std::filesystem::path& quickjs,
                                           const std::string& url, std::optional<int> newest,
                                           const EntryFilters& filters,
                                           const std::vector<std::string>& access = {});

// Whether yt-dlp's error says the site refused for too many requests.
bool is_rate_limited(std::string_view error_text);

}  // namespace vidlark::downloader

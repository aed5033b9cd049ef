#pragma once

// When a followed channel or playlist is looked at next. Pure: the caller brings the clock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/rfc3339.hpp"

namespace vidlark::downloader {

enum class CheckInterval { Hourly, Every6Hours, Daily, Manual };
// How the last check ended: a site that says "too many requests" (HTTP 429) is left alone
// longer than one that failed otherwise.
enum class CheckOutcome { None, Found, Failed, RateLimited };

std::optional<CheckInterval> check_interval_named(std::string_view name);  // "hourly" …
std::string_view interval_name(CheckInterval interval);
std::optional<std::chrono::seconds> interval_length(CheckInterval interval);  // none if manual

struct ScheduleState {
  CheckInterval interval = CheckInterval::Daily;
  bool paused = false;
  std::optional<Timestamp> last_check;  // none before the first one
  CheckOutcome last_outcome = CheckOutcome::None;
  int failures_in_row = 0;  // counts the last outcome if it failed
  // Spreads the checks of many subscriptions that fall due together: the same for one
  // subscription on every call (a hash of its id), so its time does not move on each look.
  std::uint64_t spread_seed = 0;
};

// A failure is tried again after 5 minutes, doubled with each further failure, never later
// than one interval; a refusal for too many requests waits at least an interval and an hour,
// doubled likewise, at most two days.
inline constexpr std::chrono::seconds kFirstRetry = std::chrono::minutes(5);
inline constexpr std::chrono::seconds kFirstRateLimitWait = std::chrono::hours(1);
inline constexpr std::chrono::seconds kLongestRateLimitWait = std::chrono::hours(48);
// A time is moved later by up to a tenth of its wait, at most this much.
inline constexpr std::chrono::seconds kLongestJitter = std::chrono::minutes(10);
// Checks overdue when the application starts (or earlier) begin within this.
inline constexpr std::chrono::seconds kOverdueSpread = std::chrono::seconds(60);

// When the subscription falls due: none when paused or checked by hand only; the epoch
// before its first check.
std::optional<Timestamp> next_check_at(const ScheduleState& state);

// The time a check that falls due at `due` is planned for, decided once when the check is
// planned: a time that has passed (while the application was closed) becomes one within
// `kOverdueSpread` after `now`, so that many overdue ones do not all start at once.
Timestamp planned_check_at(const Timestamp& due, const Timestamp& now, std::uint64_t spread_seed);

}  // namespace vidlark::downloader

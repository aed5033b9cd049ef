#include "downloader/check_schedule.hpp"

#include <algorithm>

namespace vidlark::downloader {
namespace {

using std::chrono::seconds;

struct IntervalName {
  CheckInterval interval;
  std::string_view name;
  std::optional<seconds> length;
};

constexpr IntervalName kIntervals[] = {
    {CheckInterval::Hourly, "hourly", std::chrono::hours(1)},
    {CheckInterval::Every6Hours, "every_6_hours", std::chrono::hours(6)},
    {CheckInterval::Daily, "daily", std::chrono::hours(24)},
    {CheckInterval::Manual, "manual", std::nullopt},
};

// `base` doubled `times` times, stopping at `cap`.
seconds doubled(seconds base, int times, seconds cap) {
  seconds wait = base;
  for (int i = 0; i < times && wait < cap; ++i) wait *= 2;
  return std::min(wait, cap);
}

seconds wait_after(const ScheduleState& state, seconds interval) {
  const int further = std::max(state.failures_in_row, 1) - 1;
  switch (state.last_outcome) {
    case CheckOutcome::Failed:
      return doubled(kFirstRetry, further, interval);
    case CheckOutcome::RateLimited:
      return std::max(doubled(kFirstRateLimitWait, further, kLongestRateLimitWait),
                      std::min(interval, kLongestRateLimitWait));
    case CheckOutcome::None:
    case CheckOutcome::Found:
      break;
  }
  return interval;
}

seconds jitter(std::uint64_t seed, seconds wait) {
  const auto span = std::min(wait / 10, kLongestJitter).count();
  return span > 0 ? seconds(static_cast<long long>(seed % static_cast<std::uint64_t>(span)))
                  : seconds(0);
}

}  // namespace

std::optional<CheckInterval> check_interval_named(std::string_view name) {
  for (const auto& entry : kIntervals) {
    if (entry.name == name) return entry.interval;
  }
  return std::nullopt;
}

std::string_view interval_name(CheckInterval interval) {
  for (const auto& entry : kIntervals) {
    if (entry.interval == interval) return entry.name;
  }
  return "manual";
}

std::optional<seconds> interval_length(CheckInterval interval) {
  for (const auto& entry : kIntervals) {
    if (entry.interval == interval) return entry.length;
  }
  return std::nullopt;
}

std::optional<Timestamp> next_check_at(const ScheduleState& state) {
  const auto interval = interval_length(state.interval);
  if (state.paused || !interval) return std::nullopt;
  if (!state.last_check) return Timestamp{};
  const seconds wait = wait_after(state, *interval);
  return Timestamp{state.last_check->seconds + wait + jitter(state.spread_seed, wait), 0};
}

Timestamp planned_check_at(const Timestamp& due, const Timestamp& now, std::uint64_t spread_seed) {
  if (due > now) return due;
  const auto spread = static_cast<std::uint64_t>(kOverdueSpread.count());
  return Timestamp{now.seconds + seconds(static_cast<long long>(spread_seed % spread)), 0};
}

}  // namespace vidlark::downloader

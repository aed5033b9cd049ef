#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "downloader/check_schedule.hpp"
#include "downloader/follow_errors.hpp"
#include "downloader/match_filters.hpp"

namespace vidlark::downloader {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

struct FilterCase {
  const char* name;
  EntryFilters filters;
  std::vector<std::string> expected;
};

EntryFilters titled(std::string contains, std::string excludes = {}) {
  EntryFilters filters;
  filters.title_contains = std::move(contains);
  filters.title_excludes = std::move(excludes);
  return filters;
}

EntryFilters everything() {
  EntryFilters filters = titled("预告", "直播回放");
  filters.min_seconds = 60;
  filters.max_seconds = 600;
  filters.published_after = "2026-12-01";
  filters.skip_live = true;
  return filters;
}

// The user's words stay literal inside the expression: a quote or an "&" cannot end the
// value or start a condition of its own, and a regex character means itself ("*=").
TEST(EntryFilterArguments, EachConditionBecomesPartOfOneExpression) {
  EntryFilters shortest;
  shortest.min_seconds = 0;
  EntryFilters longest;
  longest.max_seconds = 3600;
  EntryFilters live;
  live.skip_live = true;
  EntryFilters dated;
  dated.published_after = "2024-02-29";
  const FilterCase cases[] = {
      {"no conditions", {}, {}},
      {"blank titles are no conditions", titled("  ", "\t"), {}},
      {"title contains", titled("预告"), {"--match-filters", "title *= '预告'"}},
      {"title excludes, trimmed", titled("", " live "), {"--match-filters", "title !*= 'live'"}},
      {"a quote and an ampersand are escaped",
       titled("Tom & Jerry's"),
       {"--match-filters", "title *= 'Tom \\& Jerry\\'s'"}},
      {"regex characters stay literal",
       titled(".*(a|b)"),
       {"--match-filters", "title *= '.*(a|b)'"}},
      {"double quotes pass as they are", titled("\"x\""), {"--match-filters", "title *= '\"x\"'"}},
      {"shortest duration of zero", shortest, {"--match-filters", "duration >=? 0"}},
      {"longest duration", longest, {"--match-filters", "duration <=? 3600"}},
      {"no live streams", live, {"--match-filters", "!is_live"}},
      {"published on or after a day", dated, {"--dateafter", "20240229"}},
      {"all together",
       everything(),
       {"--match-filters",
        "title *= '预告' & title !*= '直播回放' & duration >=? 60 & duration <=? 600 & !is_live",
        "--dateafter", "20261201"}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(check_entry_filters(c.filters)) << c.name;
    EXPECT_EQ(entry_filter_arguments(c.filters), c.expected) << c.name;
  }
}

TEST(EntryFilterArguments, RefusesWhatNoArgumentCarriesFaithfully) {
  EntryFilters negative;
  negative.min_seconds = -1;
  EntryFilters crossed;
  crossed.min_seconds = 600;
  crossed.max_seconds = 60;
  const auto dated = [](std::string day) {
    EntryFilters filters;
    filters.published_after = std::move(day);
    return filters;
  };
  const std::tuple<const char*, EntryFilters, std::string_view> cases[] = {
      {"a backslash", titled("a\\"), kTitleFilterCharsCode},
      {"a backslash in the excluded title", titled("", "\\'"), kTitleFilterCharsCode},
      {"a line break", titled("a\nb"), kTitleFilterCharsCode},
      {"a negative duration", negative, kNegativeDurationCode},
      {"shortest above longest", crossed, kDurationOrderCode},
      {"a day that does not exist", dated("2025-02-29"), kPublishedDateCode},
      {"another date form", dated("2026/12/01"), kPublishedDateCode},
      {"a date with letters", dated("2026-1a-01"), kPublishedDateCode},
  };
  for (const auto& [name, filters, code] : cases) {
    const auto checked = check_entry_filters(filters);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error().code(), code) << name;
  }
}

Timestamp at(const char* text) {
  return *parse_rfc3339(text);
}

struct ScheduleCase {
  const char* name;
  ScheduleState state;
  std::optional<Timestamp> expected;
};

ScheduleState checked(CheckInterval interval, CheckOutcome outcome, int failures,
                      std::uint64_t seed = 0) {
  return ScheduleState{interval, false, at("2026-01-01T00:00:00Z"), outcome, failures, seed};
}

TEST(CheckSchedule, DueTimeFollowsIntervalJitterAndBackOff) {
  using enum CheckInterval;
  using enum CheckOutcome;
  const auto after = [](seconds wait) {
    return Timestamp{at("2026-01-01T00:00:00Z").seconds + wait, 0};
  };
  ScheduleState paused = checked(Hourly, Found, 0);
  paused.paused = true;
  const ScheduleCase cases[] = {
      {"never checked is due at once", ScheduleState{Daily, false, {}, None, 0, 7}, Timestamp{}},
      {"paused is never due", paused, std::nullopt},
      {"manual is never due", checked(Manual, Found, 0), std::nullopt},
      {"hourly", checked(Hourly, Found, 0), after(hours(1))},
      {"every six hours", checked(Every6Hours, None, 0), after(hours(6))},
      {"daily", checked(Daily, Found, 0), after(hours(24))},
      {"jitter is a tenth of the wait at most", checked(Hourly, Found, 0, 359),
       after(hours(1) + seconds(359))},
      {"jitter wraps within its span", checked(Hourly, Found, 0, 360), after(hours(1))},
      {"jitter is at most ten minutes", checked(Daily, Found, 0, 599),
       after(hours(24) + seconds(599))},
      {"daily jitter wraps at ten minutes", checked(Daily, Found, 0, 600), after(hours(24))},
      {"a failure is tried again after five minutes", checked(Daily, Failed, 1), after(minutes(5))},
      {"each further failure doubles the wait", checked(Daily, Failed, 3), after(minutes(20))},
      {"a failure never waits longer than the interval", checked(Hourly, Failed, 8),
       after(hours(1))},
      {"too many requests waits an hour at least", checked(Hourly, RateLimited, 1),
       after(hours(1))},
      {"too many requests again doubles it", checked(Hourly, RateLimited, 3), after(hours(4))},
      {"too many requests waits no less than the interval", checked(Daily, RateLimited, 2),
       after(hours(24))},
      {"too many requests waits two days at most", checked(Hourly, RateLimited, 30),
       after(hours(48))},
  };
  for (const auto& c : cases) EXPECT_EQ(next_check_at(c.state), c.expected) << c.name;
}

TEST(CheckSchedule, OverdueChecksSpreadOverAMinuteFromNow) {
  const Timestamp now = at("2026-03-01T08:00:00.250Z");
  const Timestamp later = at("2026-03-01T09:00:00Z");
  EXPECT_EQ(planned_check_at(later, now, 42), later);
  EXPECT_EQ(planned_check_at(Timestamp{}, now, 0), Timestamp{now.seconds});
  EXPECT_EQ(planned_check_at(at("2026-03-01T07:00:00Z"), now, 75),
            Timestamp{now.seconds + seconds(15)});
  // A hundred subscriptions overdue together start over the whole minute, not in one second.
  std::set<std::chrono::sys_seconds> starts;
  for (std::uint64_t seed = 0; seed < 100; ++seed)
    starts.insert(planned_check_at(Timestamp{}, now, seed * 2654435761u).seconds);
  EXPECT_GT(starts.size(), 40u);
}

TEST(CheckSchedule, IntervalNamesRoundTrip) {
  for (const auto interval : {CheckInterval::Hourly, CheckInterval::Every6Hours,
                              CheckInterval::Daily, CheckInterval::Manual})
    EXPECT_EQ(check_interval_named(interval_name(interval)), interval);
  EXPECT_FALSE(check_interval_named("weekly"));
}

}  // namespace
}  // namespace vidlark::downloader

#include "util/rfc3339.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vidlark {
namespace {

struct RoundTrip {
  const char* name;
  const char* input;
  const char* written;
};

class Rfc3339RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Rfc3339RoundTrip, ReadsAndWritesInUtc) {
  const auto parsed = parse_rfc3339(GetParam().input);
  ASSERT_TRUE(parsed) << GetParam().input;
  EXPECT_EQ(format_rfc3339(*parsed), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc3339RoundTrip,
    ::testing::Values(
        RoundTrip{"whole_seconds", "2024-03-01T10:20:30Z", "2024-03-01T10:20:30Z"},
        RoundTrip{"zero_fraction_dropped", "2024-03-01T10:20:30.000Z", "2024-03-01T10:20:30Z"},
        RoundTrip{"milliseconds", "2024-03-01T10:20:01.5Z", "2024-03-01T10:20:01.500Z"},
        RoundTrip{"microseconds", "2024-03-01T10:20:01.000120Z", "2024-03-01T10:20:01.000120Z"},
        RoundTrip{"nanoseconds", "2024-03-01T10:20:01.1234567Z", "2024-03-01T10:20:01.123456700Z"},
        RoundTrip{"east_offset", "2024-03-01T08:00:00+08:00", "2024-03-01T00:00:00Z"},
        RoundTrip{"west_offset_with_minutes", "2024-03-01T00:30:00-01:15", "2024-03-01T01:45:00Z"},
        RoundTrip{"offset_crosses_the_year", "2024-01-01T07:00:00+08:00", "2023-12-31T23:00:00Z"},
        RoundTrip{"leap_second", "2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
        RoundTrip{"leap_second_fraction", "2016-12-31T23:59:60.25Z", "2016-12-31T23:59:60.250Z"},
        RoundTrip{"leap_second_offset", "2017-01-01T07:59:60+08:00", "2016-12-31T23:59:60Z"},
        RoundTrip{"lower_case_t_and_z", "2024-02-29t12:00:00z", "2024-02-29T12:00:00Z"},
        RoundTrip{"space_separator", "2024-02-29 12:00:00Z", "2024-02-29T12:00:00Z"},
        RoundTrip{"first_year", "0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
        RoundTrip{"last_year", "9999-12-31T23:59:59-00:00", "9999-12-31T23:59:59Z"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Rfc3339, ClockReadingsWithA100NanosecondGrainNeedNineDigits) {
  using namespace std::chrono;
  const auto t = sys_days{2024y / 5 / 1} + 12h + 1s + nanoseconds(123'456'700);
  EXPECT_EQ(format_rfc3339(Timestamp::from(t)), "2024-05-01T12:00:01.123456700Z");
}

TEST(Rfc3339, RejectsAnythingElse) {
  for (const char* bad : {"", "2024-03-01", "2024-03-01T10:20:30", "2024-13-01T00:00:00Z",
                          "2024-02-30T00:00:00Z", "2024-03-01T24:00:00Z", "2024-03-01T10:20:30.Z",
                          "2024-03-01T10:20:30+0800", "2024-03-01T10:20:30Z ", "yesterday",
                          // an offset that carries the UTC year out of four digits
                          "0000-01-01T00:00:00+00:01", "9999-12-31T23:59:59-00:01"}) {
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  }
}

}  // namespace
}  // namespace vidlark

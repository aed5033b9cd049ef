#include "util/throttle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidlark {
namespace {

using namespace std::chrono_literals;

TEST(ReportThrottle, LetsThroughTheFirstThenOnePerIntervalAndEveryEdge) {
  struct Report {
    std::string name;
    std::chrono::milliseconds at;
    bool must_arrive;
    bool admitted;
  };
  const std::vector<Report> reports = {
      {"the first", 0ms, false, true},
      {"too soon", 40ms, false, false},
      {"still too soon", 99ms, false, false},
      {"one interval on", 100ms, false, true},
      {"an edge right after", 101ms, true, true},
      {"counted from the edge", 150ms, false, false},
      {"an interval after the edge", 201ms, false, true},
      {"a long pause", 5s, false, true},
  };
  ReportThrottle throttle(100ms);
  const auto start = ReportThrottle::Clock::now();
  for (const auto& report : reports)
    EXPECT_EQ(throttle.admit(start + report.at, report.must_arrive), report.admitted)
        << report.name;
}

}  // namespace
}  // namespace vidlark

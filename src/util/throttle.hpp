#pragma once

#include <chrono>

namespace vidlark {

// Lets a stream of reports through at most once per interval, apart from the ones that
// must always arrive (a start, an end). Time is handed in, so the rule can be tested
// without waiting. Not thread-safe: one stream, one thread.
class ReportThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReportThrottle(Clock::duration interval) : interval_(interval) {}

  bool admit(Clock::time_point now, bool must_arrive) {
    if (!must_arrive && started_ && now - last_ < interval_) return false;
    started_ = true;
    last_ = now;
    return true;
  }

 private:
  Clock::duration interval_;
  bool started_ = false;
  Clock::time_point last_{};
};

}  // namespace vidlark

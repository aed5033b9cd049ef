#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "util/events.hpp"

namespace vidlark::bench {

// Counts events the way a broadcast would see them: each payload is serialised once.
class CountingSink : public EventSink {
 public:
  void emit(std::string_view, const Json& payload) override {
    bytes_ += write_compact_json(payload).size();
    ++events_;
  }
  size_t events() const { return events_; }
  size_t bytes() const { return bytes_; }

 private:
  std::atomic<size_t> events_ = 0;
  std::atomic<size_t> bytes_ = 0;
};

struct DroppingSink : EventSink {
  void emit(std::string_view, const Json&) override {}
};

inline double seconds_of(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wall times of several rounds; the best is the figure least disturbed by other load on a
// shared machine.
struct Timings {
  std::vector<double> seconds;
  double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double median() const {
    auto sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

// Runs the bodies in turn, round after round, so that load that comes and goes touches
// all of them alike.
inline std::vector<Timings> alternate(int rounds,
                                      const std::vector<std::function<void()>>& bodies) {
  std::vector<Timings> timings(bodies.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < bodies.size(); ++i) timings[i].seconds.push_back(seconds_of(bodies[i]));
  }
  return timings;
}

}  // namespace vidlark::bench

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

// Median wall time of `runs` calls, in seconds.
inline double median_seconds(int runs, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace vidlark::bench

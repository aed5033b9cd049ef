#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "util/error.hpp"

namespace vidlark::platform {

// Putting the computer to sleep and switching it off, through the login manager on the
// D-Bus address `bus` on Linux (empty: the system bus), through the system's own calls on
// Windows (which has no bus and ignores it). Neither asks the user: the page has counted
// down first. A refusal (no rights, no login manager) comes back with the system's reason.
Status suspend_system(const std::string& bus);
Status power_off_system(const std::string& bus);

// How the system is kept awake: `take` starts keeping it awake, `release` lets it sleep
// again. Both are called on one thread, the one that holds the state.
struct AwakeSteps {
  std::function<Status()> take;
  std::function<void()> release;
};

// The login manager's "block" inhibitor of sleep on Linux, given for `reason`, or the
// thread execution state that keeps Windows out of sleep.
AwakeSteps system_awake_steps(const std::string& bus, const std::string& reason);

// Keeps the system from sleeping while held. Windows ties the state to the thread that set
// it, and the login manager answers over a bus that may be slow to: a thread of its own
// takes and releases it, so `hold` returns at once and may be called under a lock.
class SleepInhibitor {
 public:
  // `failed` hears, on the inhibitor's thread, why keeping the system awake did not work.
  SleepInhibitor(AwakeSteps steps, std::function<void(const Error&)> failed);
  ~SleepInhibitor();  // releases what it holds
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  void hold(bool keep_awake);
  // Waits until the thread has done what the last `hold` asked.
  void settle();

 private:
  void run();

  AwakeSteps steps_;
  std::function<void(const Error&)> failed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool wanted_ = false;
  bool quitting_ = false;
  std::uint64_t asked_ = 0;  // `hold` calls so far
  std::uint64_t done_ = 0;   // of those, how many the thread has acted on
  std::thread thread_;       // last: it starts with every member above in place
};

}  // namespace vidlark::platform

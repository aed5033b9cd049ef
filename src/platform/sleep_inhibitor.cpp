#include "platform/power.hpp"

namespace vidlark::platform {

SleepInhibitor::SleepInhibitor(AwakeSteps steps, std::function<void(const Error&)> failed)
    : steps_(std::move(steps)), failed_(std::move(failed)), thread_([this] { run(); }) {}

SleepInhibitor::~SleepInhibitor() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SleepInhibitor::hold(bool keep_awake) {
  {
    std::lock_guard lock(mutex_);
    wanted_ = keep_awake;
    ++asked_;
  }
  changed_.notify_all();
}

void SleepInhibitor::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_ == asked_; });
}

void SleepInhibitor::run() {
  bool held = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quitting_ || done_ != asked_; });
    const bool wanted = wanted_ && !quitting_;
    const std::uint64_t asked = asked_;
    if (wanted != held) {
      lock.unlock();
      if (wanted) {
        // A failed take is tried again only when the queue next becomes busy.
        auto taken = steps_.take();
        held = taken.has_value();
        if (!taken && failed_) failed_(taken.error());
      } else {
        steps_.release();
        held = false;
      }
      lock.lock();
    }
    done_ = asked;
    changed_.notify_all();
    if (quitting_ && !held) return;
  }
}

}  // namespace vidlark::platform

// Keeping Windows awake: the execution state belongs to the thread that sets it, so both
// steps must come from the inhibitor's one thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/power.hpp"
#include "platform/windows/execution_state.hpp"

namespace vidlark::platform {
namespace {

struct StateCall {
  EXECUTION_STATE flags;
  std::thread::id thread;
};

TEST(SleepInhibitor, SetsAndClearsTheExecutionStateFromOneThreadOfItsOwn) {
  std::mutex mutex;
  std::vector<StateCall> calls;
  SleepInhibitor inhibitor(execution_state_steps([&](EXECUTION_STATE flags) -> EXECUTION_STATE {
                             std::lock_guard lock(mutex);
                             calls.push_back({flags, std::this_thread::get_id()});
                             return ES_CONTINUOUS;
                           }),
                           {});
  inhibitor.hold(true);
  inhibitor.settle();
  inhibitor.hold(false);
  inhibitor.settle();
  std::lock_guard lock(mutex);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].flags, static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
  EXPECT_EQ(calls[1].flags, static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
  EXPECT_EQ(calls[0].thread, calls[1].thread);
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
}

TEST(SleepInhibitor, ARefusedStateIsReported) {
  std::vector<std::string> reasons;
  SleepInhibitor inhibitor(execution_state_steps([](EXECUTION_STATE) -> EXECUTION_STATE {
                             SetLastError(ERROR_ACCESS_DENIED);
                             return 0;
                           }),
                           [&](const Error& error) { reasons.push_back(error.message()); });
  inhibitor.hold(true);
  inhibitor.settle();
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_THAT(reasons[0], ::testing::HasSubstr("(os error 5)"));
}

// The system's own call only keeps the system awake for a while; it never sleeps it.
TEST(SleepInhibitor, TheSystemsExecutionStateIsTakenAndReleased) {
  std::vector<std::string> reasons;
  SleepInhibitor inhibitor(system_awake_steps("", "r"),
                           [&](const Error& error) { reasons.push_back(error.message()); });
  inhibitor.hold(true);
  inhibitor.settle();
  inhibitor.hold(false);
  inhibitor.settle();
  EXPECT_TRUE(reasons.empty()) << reasons.front();
}

}  // namespace
}  // namespace vidlark::platform

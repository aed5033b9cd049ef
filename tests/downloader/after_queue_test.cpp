#include "downloader/after_queue.hpp"

#include <gtest/gtest.h>

namespace vidlark::downloader {
namespace {

using Step = AfterQueueStep;

struct Case {
  const char* name;
  QueueActivity activity;
  AfterQueue choice;
  Step expected;
};

constexpr QueueActivity ended_by(JobEnd end) {
  return {.running = false, .last_end = end, .waiting = false};
}

TEST(AfterQueue, OnlyAQueueThatWorkedItselfEmptyCarriesOutTheChoice) {
  const Case cases[] = {
      {"the last job finished: notify", ended_by(JobEnd::Finished), AfterQueue::Notify,
       Step::Notify},
      {"the last job finished: sleep", ended_by(JobEnd::Finished), AfterQueue::Sleep,
       Step::Countdown},
      {"the last job finished: power off", ended_by(JobEnd::Finished), AfterQueue::PowerOff,
       Step::Countdown},
      {"a failed last job has ended too", ended_by(JobEnd::Failed), AfterQueue::PowerOff,
       Step::Countdown},
      {"nothing chosen", ended_by(JobEnd::Finished), AfterQueue::Nothing, Step::Nothing},
      {"the user stopped the last job", ended_by(JobEnd::Cancelled), AfterQueue::PowerOff,
       Step::Nothing},
      {"the user paused the last job",
       {.running = false, .last_end = std::nullopt},
       AfterQueue::Sleep,
       Step::Nothing},
      {"a job started", {.running = true}, AfterQueue::Sleep, Step::Nothing},
      {"jobs wait that the closing application will not start",
       {.running = false, .last_end = JobEnd::Finished, .waiting = true},
       AfterQueue::Notify,
       Step::Nothing},
  };
  for (const auto& c : cases)
    EXPECT_EQ(after_queue_step(c.activity, c.choice), c.expected) << c.name;
}

TEST(AfterQueue, ChoicesHaveTheProtocolsNames) {
  for (const auto choice :
       {AfterQueue::Nothing, AfterQueue::Notify, AfterQueue::Sleep, AfterQueue::PowerOff})
    EXPECT_EQ(after_queue_from_name(after_queue_name(choice)), choice);
  EXPECT_EQ(after_queue_name(AfterQueue::PowerOff), "shutdown");
  EXPECT_EQ(after_queue_from_name("hibernate"), std::nullopt);
}

}  // namespace
}  // namespace vidlark::downloader

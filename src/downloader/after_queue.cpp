#include "downloader/after_queue.hpp"

#include <array>
#include <string>
#include <utility>

namespace vidlark::downloader {
namespace {

constexpr std::array<std::pair<AfterQueue, std::string_view>, 4> kNames = {{
    {AfterQueue::Nothing, "none"},
    {AfterQueue::Notify, "notify"},
    {AfterQueue::Sleep, "sleep"},
    {AfterQueue::PowerOff, "shutdown"},
}};

bool worked_itself_empty(const QueueActivity& activity) {
  if (activity.running || activity.waiting || !activity.last_end) return false;
  return *activity.last_end == JobEnd::Finished || *activity.last_end == JobEnd::Failed;
}

}  // namespace

std::string_view after_queue_name(AfterQueue choice) {
  for (const auto& [value, name] : kNames)
    if (value == choice) return name;
  return "none";
}

std::optional<AfterQueue> after_queue_from_name(std::string_view name) {
  for (const auto& [value, known] : kNames)
    if (known == name) return value;
  return std::nullopt;
}

AfterQueueStep after_queue_step(const QueueActivity& activity, AfterQueue choice) {
  if (choice == AfterQueue::Nothing || !worked_itself_empty(activity))
    return AfterQueueStep::Nothing;
  return choice == AfterQueue::Notify ? AfterQueueStep::Notify : AfterQueueStep::Countdown;
}

Json queue_emptied_payload(AfterQueue choice) {
  return Json{{"action", std::string(after_queue_name(choice))}};
}

}  // namespace vidlark::downloader

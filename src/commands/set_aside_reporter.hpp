#pragma once

#include <memory>
#include <string_view>

#include "util/events.hpp"

namespace vidlark::storage {
class SetAsideWatch;
}

namespace vidlark::commands {

// The log id of the lines about stored files.
inline constexpr std::string_view kStorageLogId = "Storage";

// While it lives, each stored file that is moved aside because it cannot be read is told
// to the Logs page through `events`: an error line under the id "Storage" with the text
// that `get_set_aside_files` also answers.
class SetAsideReporter {
 public:
  explicit SetAsideReporter(EventSink& events);
  ~SetAsideReporter();
  SetAsideReporter(const SetAsideReporter&) = delete;
  SetAsideReporter& operator=(const SetAsideReporter&) = delete;

 private:
  std::unique_ptr<storage::SetAsideWatch> watch_;
};

}  // namespace vidlark::commands

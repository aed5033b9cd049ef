#include "downloader/follow_errors.hpp"

namespace vidlark::downloader {

const std::map<std::string, std::set<std::string>>& follow_error_codes() {
  static const std::map<std::string, std::set<std::string>> codes = {
      {std::string(kNoSuchSubscriptionCode), {}},
      {std::string(kUnknownIntervalCode), {}},
      {std::string(kTitleFilterCharsCode), {}},
      {std::string(kNegativeDurationCode), {}},
      {std::string(kDurationOrderCode), {}},
      {std::string(kPublishedDateCode), {}},
      {std::string(kCheckFailedCode), {"name", "reason"}},
      {std::string(kNewVideosCode), {"name", "count"}},
  };
  return codes;
}

Error no_such_subscription() {
  return Error("没有这个订阅", std::string(kNoSuchSubscriptionCode));
}

}  // namespace vidlark::downloader

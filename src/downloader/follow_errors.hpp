#pragma once

// The refusals and failures of subscriptions that the pages word themselves: each a stable
// code ("follow.…") with its params, beside the Chinese text that stays the command's `error`.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vidlark::downloader {

inline constexpr std::string_view kNoSuchSubscriptionCode = "follow.not_found";
inline constexpr std::string_view kUnknownIntervalCode = "follow.unknown_interval";
inline constexpr std::string_view kTitleFilterCharsCode = "follow.filter_title_chars";
inline constexpr std::string_view kNegativeDurationCode = "follow.filter_negative_duration";
inline constexpr std::string_view kDurationOrderCode = "follow.filter_duration_order";
inline constexpr std::string_view kPublishedDateCode = "follow.filter_date";
// The checks' lines on the log.
inline constexpr std::string_view kCheckFailedCode = "follow.check_failed";
inline constexpr std::string_view kNewVideosCode = "follow.new_videos";

// Every code above with the names of its params.
const std::map<std::string, std::set<std::string>>& follow_error_codes();

inline std::unexpected<Error> fail_follow(std::string message, std::string_view code,
                                          ErrorParams params = {}) {
  return std::unexpected(Error(std::move(message), std::string(code), std::move(params)));
}

Error no_such_subscription();

}  // namespace vidlark::downloader

#include "downloader/match_filters.hpp"

#include <chrono>

#include "downloader/follow_errors.hpp"

namespace vidlark::downloader {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// yt-dlp unescapes only the quote inside a quoted value, and splits conditions on every
// "&" that has no backslash before it; a backslash of the user's own could end the value
// early, so it is refused rather than guessed at.
std::optional<std::string> quoted(const std::string& value) {
  std::string out = "'";
  for (const char c : value) {
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (c == '\'' || c == '&') out += '\\';
    out += c;
  }
  return out + "'";
}

// "2026-12-01" as yt-dlp's "20261201", for a day that exists.
std::optional<std::string> compact_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (const size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  const std::chrono::year_month_day day{std::chrono::year{std::stoi(text.substr(0, 4))},
                                        std::chrono::month{unsigned(std::stoi(text.substr(5, 2)))},
                                        std::chrono::day{unsigned(std::stoi(text.substr(8, 2)))}};
  if (!day.ok()) return std::nullopt;
  return text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
}

}  // namespace

Status check_entry_filters(const EntryFilters& filters) {
  for (const auto* title : {&filters.title_contains, &filters.title_excludes}) {
    if (!quoted(trimmed(*title)))
      return fail_follow("标题条件不能包含反斜杠或控制字符", kTitleFilterCharsCode);
  }
  for (const auto& bound : {filters.min_seconds, filters.max_seconds}) {
    if (bound && *bound < 0) return fail_follow("时长不能为负数", kNegativeDurationCode);
  }
  if (filters.min_seconds && filters.max_seconds && *filters.min_seconds > *filters.max_seconds)
    return fail_follow("最短时长不能大于最长时长", kDurationOrderCode);
  if (!filters.published_after.empty() && !compact_date(filters.published_after))
    return fail_follow("发布日期应为 YYYY-MM-DD 格式的有效日期", kPublishedDateCode);
  return {};
}

std::vector<std::string> entry_filter_arguments(const EntryFilters& filters) {
  std::vector<std::string> conditions;
  if (auto value = quoted(trimmed(filters.title_contains)); value && *value != "''")
    conditions.push_back("title *= " + *value);
  if (auto value = quoted(trimmed(filters.title_excludes)); value && *value != "''")
    conditions.push_back("title !*= " + *value);
  if (filters.min_seconds)
    conditions.push_back("duration >=? " + std::to_string(*filters.min_seconds));
  if (filters.max_seconds)
    conditions.push_back("duration <=? " + std::to_string(*filters.max_seconds));
  if (filters.skip_live) conditions.push_back("!is_live");

  std::vector<std::string> arguments;
  if (!conditions.empty()) {
    std::string expression = conditions.front();
    for (size_t i = 1; i < conditions.size(); ++i) expression += " & " + conditions[i];
    arguments = {"--match-filters", std::move(expression)};
  }
  if (auto day = compact_date(filters.published_after)) {
    arguments.push_back("--dateafter");
    arguments.push_back(*day);
  }
  return arguments;
}

}  // namespace vidlark::downloader

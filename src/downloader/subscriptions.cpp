#include "downloader/subscriptions.hpp"

#include "downloader/job_store.hpp"
#include "storage/store.hpp"
#include "util/paths.hpp"

namespace vidlark::downloader {
namespace {

constexpr std::pair<CheckOutcome, std::string_view> kOutcomeNames[] = {
    {CheckOutcome::None, "none"},
    {CheckOutcome::Found, "ok"},
    {CheckOutcome::Failed, "failed"},
    {CheckOutcome::RateLimited, "rate_limited"},
};

std::string_view outcome_name(CheckOutcome outcome) {
  for (const auto& [value, name] : kOutcomeNames) {
    if (value == outcome) return name;
  }
  return "none";
}

CheckOutcome outcome_named(std::string_view name) {
  for (const auto& [value, text] : kOutcomeNames) {
    if (text == name) return value;
  }
  return CheckOutcome::None;
}

const schema::TypePtr& filters_schema() {
  static const auto type =
      schema::record("EntryFilters", {{"title_contains", schema::string(), false},
                                      {"title_excludes", schema::string(), false},
                                      {"min_seconds", schema::nullable(schema::number()), false},
                                      {"max_seconds", schema::nullable(schema::number()), false},
                                      {"published_after", schema::string(), false},
                                      {"skip_live", schema::boolean(), false}});
  return type;
}

const schema::TypePtr& subscription_schema() {
  static const auto type =
      schema::record("Subscription", {{"id", schema::string()},
                                      {"url", schema::string()},
                                      {"name", schema::string()},
                                      {"options", download_options_schema()},
                                      {"interval", schema::string()},
                                      {"filters", filters_schema(), false},
                                      {"paused", schema::boolean(), false},
                                      {"first_check_marks_seen", schema::boolean(), false},
                                      {"added_at", schema::timestamp()},
                                      {"last_check", schema::nullable(schema::timestamp()), false},
                                      {"last_outcome", schema::string(), false},
                                      {"failures_in_row", schema::number(), false},
                                      {"last_error", schema::string(), false},
                                      {"last_found", schema::number(), false},
                                      {"total_found", schema::number(), false},
                                      {"seen", schema::array_of(schema::string()), false}});
  return type;
}

template <class T>
T member_or(const Json& json, const char* key, T fallback) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return fallback;
  return found->get<T>();
}

std::optional<int> seconds_member(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_number()) return std::nullopt;
  return static_cast<int>(found->get<double>());
}

Json optional_seconds(const std::optional<int>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json to_json(const EntryFilters& filters) {
  return {{"title_contains", filters.title_contains},
          {"title_excludes", filters.title_excludes},
          {"min_seconds", optional_seconds(filters.min_seconds)},
          {"max_seconds", optional_seconds(filters.max_seconds)},
          {"published_after", filters.published_after},
          {"skip_live", filters.skip_live}};
}

Subscription subscription_from_checked(const Json& json) {
  Subscription s;
  s.id = json.at("id").get<std::string>();
  s.url = json.at("url").get<std::string>();
  s.name = json.at("name").get<std::string>();
  s.options = download_options_from_checked(json.at("options"));
  s.interval =
      check_interval_named(json.at("interval").get<std::string>()).value_or(CheckInterval::Daily);
  if (const auto f = json.find("filters"); f != json.end() && f->is_object()) {
    s.filters.title_contains = member_or<std::string>(*f, "title_contains", "");
    s.filters.title_excludes = member_or<std::string>(*f, "title_excludes", "");
    s.filters.min_seconds = seconds_member(*f, "min_seconds");
    s.filters.max_seconds = seconds_member(*f, "max_seconds");
    s.filters.published_after = member_or<std::string>(*f, "published_after", "");
    s.filters.skip_live = member_or(*f, "skip_live", false);
  }
  s.paused = member_or(json, "paused", false);
  s.first_check_marks_seen = member_or(json, "first_check_marks_seen", false);
  s.added_at = *parse_rfc3339(json.at("added_at").get<std::string>());
  if (const auto last = json.find("last_check"); last != json.end() && last->is_string())
    s.last_check = parse_rfc3339(last->get<std::string>());
  s.last_outcome = outcome_named(member_or<std::string>(json, "last_outcome", "none"));
  s.failures_in_row = static_cast<int>(member_or(json, "failures_in_row", 0.0));
  s.last_error = member_or<std::string>(json, "last_error", "");
  s.last_found = static_cast<int>(member_or(json, "last_found", 0.0));
  s.total_found = static_cast<int>(member_or(json, "total_found", 0.0));
  s.seen = member_or(json, "seen", std::vector<std::string>{});
  return s;
}

}  // namespace

Json to_json(const Subscription& s) {
  return {{"id", s.id},
          {"url", s.url},
          {"name", s.name},
          {"options", to_json(s.options)},
          {"interval", interval_name(s.interval)},
          {"filters", to_json(s.filters)},
          {"paused", s.paused},
          {"first_check_marks_seen", s.first_check_marks_seen},
          {"added_at", format_rfc3339(s.added_at)},
          {"last_check", s.last_check ? Json(format_rfc3339(*s.last_check)) : Json(nullptr)},
          {"last_outcome", outcome_name(s.last_outcome)},
          {"failures_in_row", s.failures_in_row},
          {"last_error", s.last_error},
          {"last_found", s.last_found},
          {"total_found", s.total_found},
          {"seen", s.seen}};
}

const schema::TypePtr& subscription_list_schema() {
  static const auto type = schema::array_of(subscription_schema());
  return type;
}

std::vector<Subscription> subscription_list_from_checked(const Json& json) {
  std::vector<Subscription> list;
  for (const auto& item : json) list.push_back(subscription_from_checked(item));
  return list;
}

Result<std::vector<Subscription>> load_subscriptions() {
  auto stored = storage::load_data_file(kSubscriptionsFile, subscription_list_schema());
  if (!stored) return std::unexpected(stored.error());
  return *stored ? subscription_list_from_checked(**stored) : std::vector<Subscription>{};
}

Status update_subscriptions(const std::function<void(std::vector<Subscription>&)>& change) {
  return storage::update_data_file(
      kSubscriptionsFile, subscription_list_schema(), [&](std::optional<Json> stored) {
        auto list = stored ? subscription_list_from_checked(*stored) : std::vector<Subscription>{};
        change(list);
        Json out = Json::array();
        for (const auto& s : list) out.push_back(to_json(s));
        return out;
      });
}

ScheduleState schedule_state(const Subscription& s) {
  return ScheduleState{s.interval,     s.paused,          s.last_check,
                       s.last_outcome, s.failures_in_row, std::hash<std::string>{}(s.id)};
}

std::string entry_key(const VideoMetadata& entry) {
  if (!entry.id.empty()) return entry.id;
  return entry.url.value_or("");
}

std::vector<VideoMetadata> unseen_entries(const std::vector<VideoMetadata>& listed,
                                          const std::set<std::string>& seen) {
  std::vector<VideoMetadata> fresh;
  std::set<std::string> taken;
  for (const auto& entry : listed) {
    const std::string key = entry_key(entry);
    if (key.empty()) continue;
    if (seen.contains(key)) break;
    if (taken.insert(key).second) fresh.push_back(entry);
  }
  return fresh;
}

std::vector<std::string> listing_arguments(const std::filesystem::path& quickjs,
                                           const std::string& url, std::optional<int> newest,
                                           const EntryFilters& filters,
                                           const std::vector<std::string>& access) {
  std::vector<std::string> args = {"--js-runtimes", "quickjs:" + path_to_utf8(quickjs),
                                   "--dump-single-json", "--flat-playlist", "--no-warnings"};
  if (newest) args.insert(args.end(), {"--playlist-end", std::to_string(*newest)});
  const auto filtering = entry_filter_arguments(filters);
  args.insert(args.end(), filtering.begin(), filtering.end());
  args.insert(args.end(), access.begin(), access.end());
  args.push_back("--");
  args.push_back(url);
  return args;
}

bool is_rate_limited(std::string_view error_text) {
  return error_text.find("HTTP Error 429") != std::string_view::npos ||
         error_text.find("Too Many Requests") != std::string_view::npos;
}

}  // namespace vidlark::downloader

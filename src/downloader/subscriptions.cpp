#include "downloader/subscriptions.hpp"

#include <array>
#include <utility>

#include "downloader/job_store.hpp"
#include "storage/store.hpp"
#include "util/field_table.hpp"
#include "util/paths.hpp"

namespace vidlark::downloader {
namespace {

constexpr std::array<std::pair<CheckOutcome, std::string_view>, 4> kOutcomeNames = {{
    {CheckOutcome::None, "none"},
    {CheckOutcome::Found, "ok"},
    {CheckOutcome::Failed, "failed"},
    {CheckOutcome::RateLimited, "rate_limited"},
}};

// Counts and lengths in seconds are whole numbers; one written with a fraction is cut to it.
fields::Codec<int> whole() {
  return {schema::number(),
          [](const Json& value) { return std::optional(static_cast<int>(value.get<double>())); },
          [](const int& value) { return Json(value); }};
}

// A name this version does not know keeps the default interval.
fields::Codec<CheckInterval> interval() {
  return {
      schema::string(),
      [](const Json& value) { return check_interval_named(value.get_ref<const std::string&>()); },
      [](const CheckInterval& value) { return Json(interval_name(value)); }};
}

// A code's params as a list of name and value, which the record reader can check; written
// only with a code, so a file without them reads as none.
fields::Member<Subscription> last_error_params() {
  static const auto pair =
      schema::record("ErrorParam", {{"name", schema::string()}, {"value", schema::string()}});
  return {{"last_error_params", schema::nullable(schema::array_of(pair)), false},
          [](Subscription& s, const Json& value) {
            if (!value.is_array()) return;
            for (const auto& item : value)
              s.last_error_params[item.at("name").get<std::string>()] =
                  item.at("value").get<std::string>();
          },
          [](const Subscription& s) -> std::optional<Json> {
            if (s.last_error_params.empty()) return std::nullopt;
            Json list = Json::array();
            for (const auto& [name, text] : s.last_error_params)
              list.push_back({{"name", name}, {"value", text}});
            return list;
          }};
}

const fields::Table<EntryFilters>& entry_filter_fields() {
  using F = EntryFilters;
  static const fields::Table<F> table = {
      fields::optional("title_contains", &F::title_contains, fields::text()),
      fields::optional("title_excludes", &F::title_excludes, fields::text()),
      fields::maybe("min_seconds", &F::min_seconds, whole()),
      fields::maybe("max_seconds", &F::max_seconds, whole()),
      fields::optional("published_after", &F::published_after, fields::text()),
      fields::optional("skip_live", &F::skip_live, fields::flag()),
  };
  return table;
}

const fields::Table<Subscription>& subscription_fields() {
  using S = Subscription;
  static const fields::Table<S> table = {
      fields::required("id", &S::id, fields::text()),
      fields::required("url", &S::url, fields::text()),
      fields::required("name", &S::name, fields::text()),
      fields::required("options", &S::options,
                       fields::record("DownloadOptions", download_options_fields())),
      fields::required("interval", &S::interval, interval()),
      fields::optional("filters", &S::filters,
                       fields::record("EntryFilters", entry_filter_fields())),
      fields::optional("paused", &S::paused, fields::flag()),
      fields::optional("first_check_marks_seen", &S::first_check_marks_seen, fields::flag()),
      fields::required("added_at", &S::added_at, fields::time()),
      fields::maybe("last_check", &S::last_check, fields::time()),
      fields::optional("last_outcome", &S::last_outcome, fields::choice(kOutcomeNames)),
      fields::optional("failures_in_row", &S::failures_in_row, whole()),
      fields::optional("last_error", &S::last_error, fields::text()),
      fields::text_unless_empty("last_error_code", &S::last_error_code),
      last_error_params(),
      fields::optional("last_found", &S::last_found, whole()),
      fields::optional("total_found", &S::total_found, whole()),
      fields::optional("seen", &S::seen, fields::texts()),
  };
  return table;
}

const schema::TypePtr& subscription_schema() {
  static const auto type = fields::record_schema("Subscription", subscription_fields());
  return type;
}

Subscription subscription_from_checked(const Json& json) {
  return fields::decode(json, subscription_fields());
}

}  // namespace

Json to_json(const Subscription& subscription) {
  return fields::encode(subscription, subscription_fields());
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

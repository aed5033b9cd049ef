#include <algorithm>

#include "commands/dispatcher.hpp"
#include "commands/downloads.hpp"
#include "commands/queue_access.hpp"
#include "commands/stored_settings.hpp"
#include "downloader/follow_errors.hpp"
#include "downloader/subscription_checker.hpp"
#include "platform/platform.hpp"
#include "storage/store.hpp"

namespace vidlark::commands {

class SubscriptionChecks {
 public:
  explicit SubscriptionChecks(AppContext& context)
      : checker(context.events,
                {.list = {},
                 .enqueue =
                     [&context](const downloader::Subscription& s,
                                const downloader::VideoMetadata& entry) {
                       queue_download(context, *entry.url, s.options, entry);
                     },
                 .queued_urls = [&context] { return queued_download_urls(context); },
                 .announce = [&context](const downloader::Subscription& s,
                                        int queued) { announce(context, s, queued); },
                 .settings = [] { return stored_ytdlp_settings(); }}) {
    checker.start_background();
  }
  downloader::SubscriptionChecker checker;

 private:
  // One notification per check that found something, as a finished download has, under the
  // same setting.
  static void announce(AppContext& context, const downloader::Subscription& s, int queued) {
    auto settings = storage::load_settings();
    if (settings && !settings->notifications) return;
    context.windows.notify(
        {.id = "subscription:" + s.id,
         .title = "订阅有新视频",
         .body = s.name + "：" + std::to_string(queued) + " 个新视频已加入下载队列",
         .screen = WindowHost::Screen::Subscriptions,
         .words = std::string(kNewVideosNotification),
         .values = {{"name", s.name}, {"count", std::to_string(queued)}}});
  }
};

size_t subscriptions_checked_in_background(AppContext& context) {
  return context.background_subscriptions.load();
}

namespace {

// Those of a list that the background checks look at: what the window's close counts.
size_t background_checks(const std::vector<downloader::Subscription>& list) {
  return static_cast<size_t>(std::ranges::count_if(list, [](const downloader::Subscription& s) {
    return downloader::next_check_at(downloader::schedule_state(s)).has_value();
  }));
}

downloader::SubscriptionChecker& checks(AppContext& context) {
  std::call_once(context.subscriptions_made,
                 [&] { context.subscriptions = std::make_shared<SubscriptionChecks>(context); });
  return context.subscriptions->checker;
}

const schema::TypePtr& filters_schema() {
  static const auto type =
      schema::record("SubscriptionFilters", {{"title_contains", schema::string()},
                                             {"title_excludes", schema::string()},
                                             {"min_seconds", schema::nullable(schema::number())},
                                             {"max_seconds", schema::nullable(schema::number())},
                                             {"published_after", schema::string()},
                                             {"skip_live", schema::boolean()}});
  return type;
}

// What the page sends to add or edit one.
const schema::TypePtr& subscription_form_schema() {
  static const auto type =
      schema::record("SubscriptionForm", {{"url", schema::string()},
                                          {"name", schema::string()},
                                          {"options", downloader::download_options_schema()},
                                          {"interval", schema::string()},
                                          {"filters", filters_schema()},
                                          {"from_now_on", schema::boolean(), false}});
  return type;
}

std::optional<int> whole_seconds(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return static_cast<int>(value.get<double>());
}

struct Form {
  std::string url;
  std::string name;
  downloader::DownloadOptions options;
  downloader::CheckInterval interval{};
  downloader::EntryFilters filters;
  bool from_now_on = true;
};

// A refusal keeps its code, so it is a command error rather than a plain text.
std::expected<Form, CommandError> read_form(const Args& args) {
  auto json = args.record("subscription", subscription_form_schema());
  if (!json) return std::unexpected(CommandError(json.error()));
  Form form;
  form.url = json->at("url").get<std::string>();
  form.name = json->at("name").get<std::string>();
  if (auto checked = downloader::check_address(form.url); !checked)
    return error_text(checked.error());
  form.options = downloader::download_options_from_checked(json->at("options"));
  if (auto checked = downloader::check_download_options(form.options); !checked)
    return error_text(checked.error());
  const auto interval = downloader::check_interval_named(json->at("interval").get<std::string>());
  if (!interval)
    return error_text(Error("未知的检查间隔", std::string(downloader::kUnknownIntervalCode)));
  form.interval = *interval;
  const Json& filters = json->at("filters");
  form.filters = {filters.at("title_contains").get<std::string>(),
                  filters.at("title_excludes").get<std::string>(),
                  whole_seconds(filters.at("min_seconds")),
                  whole_seconds(filters.at("max_seconds")),
                  filters.at("published_after").get<std::string>(),
                  filters.at("skip_live").get<bool>()};
  if (auto checked = downloader::check_entry_filters(form.filters); !checked)
    return error_text(checked.error());
  if (const auto& now_on = json->at("from_now_on"); now_on.is_boolean())
    form.from_now_on = now_on.get<bool>();
  return form;
}

// A subscription as the page shows it: what it has seen is counted, not listed.
Json page_json(AppContext& context, const downloader::Subscription& s) {
  Json json = downloader::to_json(s);
  json.erase("seen");
  json["seen_count"] = s.seen.size();
  // The page words the last error by its code; the file keeps the params as a list.
  json.erase("last_error_params");
  if (s.last_error_code.empty()) {
    json.erase("last_error_code");
  } else {
    json["last_error_params"] = Json(s.last_error_params);
  }
  const auto next = checks(context).planned(s);
  json["next_check"] = next ? Json(format_rfc3339(*next)) : Json(nullptr);
  return json;
}

Answer list_subscriptions(AppContext& context, const Args&) {
  auto list = downloader::load_subscriptions();
  if (!list) return error_text(list.error());
  context.background_subscriptions.store(background_checks(*list));
  Json answer = Json::array();
  for (const auto& s : *list) answer.push_back(page_json(context, s));
  return answer;
}

Answer add_subscription(AppContext& context, const Args& args) {
  auto form = read_form(args);
  if (!form) return std::unexpected(form.error());
  downloader::Subscription added;
  added.id = platform::random_uuid_v4();
  added.url = form->url;
  added.name = form->name;
  added.options = form->options;
  added.interval = form->interval;
  added.filters = form->filters;
  added.first_check_marks_seen = form->from_now_on;
  added.added_at = Timestamp::now();
  size_t checked = 0;
  auto stored = downloader::update_subscriptions([&](std::vector<downloader::Subscription>& list) {
    list.push_back(added);
    checked = background_checks(list);
  });
  if (!stored) return error_text(stored.error());
  context.background_subscriptions.store(checked);
  checks(context).changed(added.id);
  return page_json(context, added);
}

// Changes one subscription in place; fails in words when it is gone.
Answer change_subscription(AppContext& context, const std::string& id,
                           const std::function<void(downloader::Subscription&)>& change) {
  std::optional<downloader::Subscription> changed;
  size_t checked = 0;
  auto stored = downloader::update_subscriptions([&](std::vector<downloader::Subscription>& list) {
    for (auto& s : list) {
      if (s.id != id) continue;
      change(s);
      changed = s;
    }
    checked = background_checks(list);
  });
  if (!stored) return error_text(stored.error());
  context.background_subscriptions.store(checked);
  if (!changed) return error_text(downloader::no_such_subscription());
  checks(context).changed(id);
  return page_json(context, *changed);
}

Answer edit_subscription(AppContext& context, const Args& args) {
  auto id = args.string("id");
  if (!id) return std::unexpected(id.error());
  auto form = read_form(args);
  if (!form) return std::unexpected(form.error());
  return change_subscription(context, *id, [&](downloader::Subscription& s) {
    s.url = form->url;
    s.name = form->name;
    s.options = form->options;
    s.interval = form->interval;
    s.filters = form->filters;
  });
}

Answer pause_subscription(AppContext& context, const Args& args) {
  auto id = args.string("id");
  if (!id) return std::unexpected(id.error());
  auto paused = args.boolean("paused");
  if (!paused) return std::unexpected(paused.error());
  return change_subscription(context, *id,
                             [&](downloader::Subscription& s) { s.paused = *paused; });
}

Answer remove_subscription(AppContext& context, const Args& args) {
  auto id = args.string("id");
  if (!id) return std::unexpected(id.error());
  size_t checked = 0;
  auto stored = downloader::update_subscriptions([&](std::vector<downloader::Subscription>& list) {
    std::erase_if(list, [&](const downloader::Subscription& s) { return s.id == *id; });
    checked = background_checks(list);
  });
  if (!stored) return error_text(stored.error());
  context.background_subscriptions.store(checked);
  checks(context).changed(*id);
  return Json(nullptr);
}

Answer check_subscription(AppContext& context, const Args& args) {
  auto id = args.string("id");
  if (!id) return std::unexpected(id.error());
  auto checked = checks(context).check(*id);
  if (!checked) return error_text(checked.error());
  return page_json(context, *checked);
}

}  // namespace

void register_subscription_commands(CommandTable& table) {
  table.add("list_subscriptions", Runs::Sync, list_subscriptions);
  table.add("add_subscription", Runs::Sync, add_subscription);
  table.add("edit_subscription", Runs::Sync, edit_subscription);
  table.add("pause_subscription", Runs::Sync, pause_subscription);
  table.add("remove_subscription", Runs::Sync, remove_subscription);
  // A listing takes as long as the site does, and waits for a free one.
  table.add("check_subscription", Runs::Async, check_subscription);
}

}  // namespace vidlark::commands

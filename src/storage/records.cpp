#include "storage/records.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vidlark::storage {

const schema::TypePtr& settings_schema() {
  static const auto type = [] {
    std::vector<schema::Field> fields = {
        {"download_path", schema::string()},
        {"theme", schema::string()},
        {"last_updated", schema::nullable(schema::timestamp()), false},
        {"max_concurrent_downloads", schema::nullable(schema::number()), false},
        {"notifications", schema::nullable(schema::boolean()), false},
        {"skip_downloaded", schema::nullable(schema::boolean()), false}};
    std::ranges::move(ytdlp_settings_fields(), std::back_inserter(fields));
    fields.push_back({"proxy_password_key", schema::nullable(schema::string()), false});
    return schema::record("Settings", std::move(fields));
  }();
  return type;
}

const schema::TypePtr& history_item_schema() {
  static const auto type = schema::record("HistoryItem", {{"id", schema::string()},
                                                          {"title", schema::string()},
                                                          {"thumbnail", schema::string()},
                                                          {"url", schema::string()},
                                                          {"output_path", schema::string()},
                                                          {"timestamp", schema::timestamp()},
                                                          {"status", schema::string()},
                                                          {"format", schema::string()}});
  return type;
}

const schema::TypePtr& history_schema() {
  static const auto type = schema::array_of(history_item_schema());
  return type;
}

Json to_json(const Settings& settings) {
  Json json = Json::object();
  json["download_path"] = settings.download_path;
  json["theme"] = settings.theme;
  json["last_updated"] =
      settings.last_updated ? Json(format_rfc3339(*settings.last_updated)) : Json(nullptr);
  json["max_concurrent_downloads"] = settings.max_concurrent_downloads;
  json["notifications"] = settings.notifications;
  json["skip_downloaded"] = settings.skip_downloaded;
  write_ytdlp_settings(settings.ytdlp, json);
  return json;
}

Json to_json(const StoredSettings& stored) {
  Json json = to_json(stored.settings);
  if (!stored.proxy_password_key.empty()) json["proxy_password_key"] = stored.proxy_password_key;
  return json;
}

Json to_json(const HistoryItem& item) {
  Json json = Json::object();
  json["id"] = item.id;
  json["title"] = item.title;
  json["thumbnail"] = item.thumbnail;
  json["url"] = item.url;
  json["output_path"] = item.output_path;
  json["timestamp"] = format_rfc3339(item.timestamp);
  json["status"] = item.status;
  json["format"] = item.format;
  return json;
}

Json to_json(const std::vector<HistoryItem>& items) {
  Json json = Json::array();
  for (const auto& item : items) json.push_back(to_json(item));
  return json;
}

namespace {

constexpr const char* kConcurrentDownloadsRefused = "同时下载数必须是 1 到 10 之间的整数";

int concurrent_downloads_in_range(double value) {
  if (!std::isfinite(value)) return kDefaultConcurrentDownloads;
  return static_cast<int>(std::clamp(std::round(value), double{kMinConcurrentDownloads},
                                     double{kMaxConcurrentDownloads}));
}

}  // namespace

Settings settings_from_checked(const Json& json) {
  Settings settings{json.at("download_path").get<std::string>(),
                    json.at("theme").get<std::string>(), std::nullopt};
  if (const auto& stamp = json.at("last_updated"); stamp.is_string())
    settings.last_updated = parse_rfc3339(stamp.get_ref<const std::string&>());
  if (const auto& limit = json.at("max_concurrent_downloads"); limit.is_number())
    settings.max_concurrent_downloads = concurrent_downloads_in_range(limit.get<double>());
  if (const auto& notify = json.at("notifications"); notify.is_boolean())
    settings.notifications = notify.get<bool>();
  if (const auto& skip = json.at("skip_downloaded"); skip.is_boolean())
    settings.skip_downloaded = skip.get<bool>();
  settings.ytdlp = ytdlp_settings_from_checked(json);
  return settings;
}

Status check_settings_values(const Json& checked) {
  if (const auto& limit = checked.at("max_concurrent_downloads"); limit.is_number()) {
    const double value = limit.get<double>();
    if (value != std::floor(value) || value < kMinConcurrentDownloads ||
        value > kMaxConcurrentDownloads)
      return fail(kConcurrentDownloadsRefused);
  }
  return check_ytdlp_settings(checked);
}

namespace {

bool is_text(const Json& value) {
  return value.is_string();
}

bool is_flag(const Json& value) {
  return value.is_boolean();
}

bool is_number(const Json& value) {
  return value.is_number();
}

bool is_time_or_null(const Json& value) {
  return value.is_null() ||
         (value.is_string() && parse_rfc3339(value.get_ref<const std::string&>()).has_value());
}

struct MemberRule {
  std::string_view name;
  bool required;
  bool (*fits)(const Json&);
  const char* refusal;
};

const MemberRule kMemberRules[] = {
    {"download_path", true, is_text, "下载位置必须是文件夹路径（文本）"},
    {"theme", true, is_text, "主题必须是 light、dark 或 system"},
    {"last_updated", false, is_time_or_null, "上次检查时间必须是 RFC 3339 格式的时间或 null"},
    {"max_concurrent_downloads", false, is_number, kConcurrentDownloadsRefused},
    {"notifications", false, is_flag, "“下载结束时发送通知”必须是 true 或 false"},
    {"skip_downloaded", false, is_flag, "“跳过已下载的视频”必须是 true 或 false"},
};

}  // namespace

Status check_settings_members(const Json& sent) {
  if (!sent.is_object()) return fail("设置必须是一个对象");
  for (const auto& rule : kMemberRules) {
    const auto it = sent.find(rule.name);
    if (it == sent.end() ? rule.required : !rule.fits(*it)) return fail(rule.refusal);
  }
  return check_ytdlp_members(sent);
}

HistoryItem history_item_from_checked(const Json& json) {
  const auto text = [&](const char* key) { return json.at(key).get<std::string>(); };
  return HistoryItem{text("id"),          text("title"),
                     text("thumbnail"),   text("url"),
                     text("output_path"), parse_rfc3339(text("timestamp")).value_or(Timestamp{}),
                     text("status"),      text("format")};
}

Result<Settings> parse_settings(std::string_view text) {
  auto json = read_json_record(text, settings_schema());
  if (!json) return std::unexpected(json.error());
  return settings_from_checked(*json);
}

Result<StoredSettings> parse_stored_settings(std::string_view text) {
  auto json = read_json_record(text, settings_schema());
  if (!json) return std::unexpected(json.error());
  StoredSettings stored{settings_from_checked(*json), {}};
  if (const auto& key = json->at("proxy_password_key"); key.is_string())
    stored.proxy_password_key = key.get<std::string>();
  return stored;
}

Result<std::vector<HistoryItem>> parse_history(std::string_view text) {
  auto array = read_json_record(text, history_schema());
  if (!array) return std::unexpected(array.error());
  std::vector<HistoryItem> items;
  items.reserve(array->size());
  for (const auto& entry : *array) items.push_back(history_item_from_checked(entry));
  return items;
}

}  // namespace vidlark::storage

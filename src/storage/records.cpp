#include "storage/records.hpp"

#include <algorithm>
#include <cmath>

#include "storage/codes.hpp"

namespace vidlark::storage {

namespace {

constexpr const char* kConcurrentDownloadsRefused = "同时下载数必须是 1 到 10 之间的整数";
constexpr const char* kLanguageRefused = "语言必须是 system、zh-CN 或 en";

// "qps-ploc" is the pages' pseudo-locale for checking layouts, set by hand in the file; a
// page that shows it must still be able to save the other settings.
bool is_known_language(std::string_view language) {
  return language == "system" || language == "zh-CN" || language == "en" || language == "qps-ploc";
}

int concurrent_downloads_in_range(double value) {
  if (!std::isfinite(value)) return kDefaultConcurrentDownloads;
  return static_cast<int>(std::clamp(std::round(value), double{kMinConcurrentDownloads},
                                     double{kMaxConcurrentDownloads}));
}

// A value edited by hand beyond the range is brought into it rather than refused.
fields::Codec<int> concurrent_downloads() {
  return {schema::number(),
          [](const Json& value) {
            return std::optional(concurrent_downloads_in_range(value.get<double>()));
          },
          [](const int& value) { return Json(value); }};
}

const fields::Table<Settings>& settings_fields() {
  using S = Settings;
  static const auto table = fields::joined<S>({
      {
          fields::required("download_path", &S::download_path, fields::text())
              .refusing("下载位置必须是文件夹路径（文本）", codes::kDownloadPathNotText),
          fields::required("theme", &S::theme, fields::text())
              .refusing("主题必须是 light、dark 或 system", codes::kThemeInvalid),
          fields::maybe("last_updated", &S::last_updated, fields::time())
              .refusing("上次检查时间必须是 RFC 3339 格式的时间或 null",
                        codes::kLastUpdatedInvalid),
          fields::optional("max_concurrent_downloads", &S::max_concurrent_downloads,
                           concurrent_downloads())
              .refusing(kConcurrentDownloadsRefused, codes::kConcurrentInvalid),
          fields::optional("notifications", &S::notifications, fields::flag())
              .refusing("“下载结束时发送通知”必须是 true 或 false", codes::kNotificationsNotFlag),
          fields::optional("language", &S::language, fields::text())
              .refusing(kLanguageRefused, codes::kLanguageInvalid),
          fields::optional("skip_downloaded", &S::skip_downloaded, fields::flag())
              .refusing("“跳过已下载的视频”必须是 true 或 false", codes::kSkipDownloadedNotFlag),
          fields::optional("close_action", &S::close_action, fields::text()),
      },
      fields::flatten(&S::ytdlp, ytdlp_settings_fields()),
  });
  return table;
}

const fields::Table<StoredSettings>& stored_settings_fields() {
  static const auto table = fields::joined<StoredSettings>({
      fields::flatten(&StoredSettings::settings, settings_fields()),
      {fields::text_unless_empty("proxy_password_key", &StoredSettings::proxy_password_key,
                                 schema::nullable(schema::string()))},
  });
  return table;
}

const fields::Table<HistoryItem>& history_item_fields() {
  using H = HistoryItem;
  static const fields::Table<H> table = {
      fields::required("id", &H::id, fields::text()),
      fields::required("title", &H::title, fields::text()),
      fields::required("thumbnail", &H::thumbnail, fields::text()),
      fields::required("url", &H::url, fields::text()),
      fields::required("output_path", &H::output_path, fields::text()),
      fields::required("timestamp", &H::timestamp, fields::time()),
      fields::required("status", &H::status, fields::text()),
      fields::required("format", &H::format, fields::text()),
      fields::text_unless_empty("file_path", &H::file_path),
  };
  return table;
}

}  // namespace

// The record pages send and settings.json holds: the settings and the password's key.
const schema::TypePtr& settings_schema() {
  static const auto type = fields::record_schema("Settings", stored_settings_fields());
  return type;
}

const schema::TypePtr& history_item_schema() {
  static const auto type = fields::record_schema("HistoryItem", history_item_fields());
  return type;
}

const schema::TypePtr& history_schema() {
  static const auto type = schema::array_of(history_item_schema());
  return type;
}

Json to_json(const Settings& settings) {
  return fields::encode(settings, settings_fields());
}

Json to_json(const StoredSettings& stored) {
  return fields::encode(stored, stored_settings_fields());
}

Json to_json(const HistoryItem& item) {
  return fields::encode(item, history_item_fields());
}

Json to_json(const std::vector<HistoryItem>& items) {
  Json json = Json::array();
  for (const auto& item : items) json.push_back(to_json(item));
  return json;
}

Settings settings_from_checked(const Json& json) {
  return fields::decode(json, settings_fields());
}

Status check_settings_values(const Json& checked) {
  if (const auto& limit = checked.at("max_concurrent_downloads"); limit.is_number()) {
    const double value = limit.get<double>();
    if (value != std::floor(value) || value < kMinConcurrentDownloads ||
        value > kMaxConcurrentDownloads)
      return fail(kConcurrentDownloadsRefused, codes::kConcurrentInvalid);
  }
  // Refused when saved; a stored file holding another value still loads it as it is.
  if (const auto& language = checked.at("language");
      language.is_string() && !is_known_language(language.get_ref<const std::string&>()))
    return fail(kLanguageRefused, codes::kLanguageInvalid);
  return check_ytdlp_settings(checked);
}

Status check_settings_members(const Json& sent) {
  if (!sent.is_object()) return fail("设置必须是一个对象", codes::kSettingsNotObject);
  return fields::check_sent(sent, settings_fields());
}

HistoryItem history_item_from_checked(const Json& json) {
  return fields::decode(json, history_item_fields());
}

Result<Settings> parse_settings(std::string_view text) {
  auto json = read_json_record(text, settings_schema());
  if (!json) return std::unexpected(json.error());
  return settings_from_checked(*json);
}

Result<StoredSettings> parse_stored_settings(std::string_view text) {
  auto json = read_json_record(text, settings_schema());
  if (!json) return std::unexpected(json.error());
  return fields::decode(*json, stored_settings_fields());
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

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "storage/ytdlp_settings.hpp"
#include "util/json.hpp"
#include "util/rfc3339.hpp"

namespace vidlark::storage {

inline constexpr int kMinConcurrentDownloads = 1;
inline constexpr int kMaxConcurrentDownloads = 10;
inline constexpr int kDefaultConcurrentDownloads = 3;

struct Settings {
  std::string download_path;
  std::string theme;
  std::optional<Timestamp> last_updated;
  // Download control. Files written before these existed lack them and load the defaults.
  int max_concurrent_downloads = kDefaultConcurrentDownloads;
  bool notifications = true;  // a desktop notification when a download ends
  // "system", "zh-CN" or "en"; the pages draw an unknown one as "system".
  std::string language = "system";
  // A playlist's entries downloaded before start unticked.
  bool skip_downloaded = true;
  // The close question's remembered answer: "ask" (each time), "tray", "keep" or "stop".
  std::string close_action = "ask";
  // What every yt-dlp run gets (storage/ytdlp_settings.hpp), defaults for older files alike.
  YtdlpSettings ytdlp{};
  bool operator==(const Settings&) const = default;
};

// settings.json's record: the settings with their proxy's password taken out, and the key
// that password is kept under (storage/credentials.hpp), "" without one.
struct StoredSettings {
  Settings settings;
  std::string proxy_password_key;
  bool operator==(const StoredSettings&) const = default;
};

struct HistoryItem {
  std::string id;
  std::string title;
  std::string thumbnail;
  std::string url;
  std::string output_path;
  Timestamp timestamp;
  std::string status;  // "success" or "failed"
  std::string format;
  // The downloaded file itself (each job's is its own, so two of one title differ); empty
  // for a job that saved none and in entries of earlier versions.
  std::string file_path{};
  bool operator==(const HistoryItem&) const = default;
};

const schema::TypePtr& settings_schema();
const schema::TypePtr& history_item_schema();
const schema::TypePtr& history_schema();

Json to_json(const Settings& settings);
Json to_json(const StoredSettings& stored);
Json to_json(const HistoryItem& item);
Json to_json(const std::vector<HistoryItem>& items);

// These take values that the strict reader has already checked against the schema.
Settings settings_from_checked(const Json& json);

// What `save_settings` refuses beyond the schema: a value the settings cannot hold. (A
// stored file with such a value still loads, with the value brought into range.)
Status check_settings_values(const Json& checked);
// What `save_settings` refuses before the schema, each with the rule of its member in the
// user's words: a member of the wrong kind ("abc" or "2" for a number, null for anything but
// `last_updated`) or a required one missing. Members left out of a record take their defaults.
Status check_settings_members(const Json& sent);
HistoryItem history_item_from_checked(const Json& json);

Result<Settings> parse_settings(std::string_view text);
Result<StoredSettings> parse_stored_settings(std::string_view text);
Result<std::vector<HistoryItem>> parse_history(std::string_view text);

}  // namespace vidlark::storage

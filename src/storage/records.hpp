#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"
#include "util/rfc3339.hpp"

namespace vidlark::storage {

struct Settings {
  std::string download_path;
  std::string theme;
  std::optional<Timestamp> last_updated;
  bool operator==(const Settings&) const = default;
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
  bool operator==(const HistoryItem&) const = default;
};

const schema::TypePtr& settings_schema();
const schema::TypePtr& history_item_schema();
const schema::TypePtr& history_schema();

Json to_json(const Settings& settings);
Json to_json(const HistoryItem& item);
Json to_json(const std::vector<HistoryItem>& items);

// These take values that the strict reader has already checked against the schema.
Settings settings_from_checked(const Json& json);
HistoryItem history_item_from_checked(const Json& json);

Result<Settings> parse_settings(std::string_view text);
Result<std::vector<HistoryItem>> parse_history(std::string_view text);

}  // namespace vidlark::storage

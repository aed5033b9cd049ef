#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "storage/records.hpp"
#include "util/error.hpp"

namespace vidlark::storage {

// The data folder (user data folder + application id), created when missing.
Result<std::filesystem::path> get_app_dir();

Settings default_settings();
Result<Settings> load_settings();
Status store_settings(const Settings& settings);

Result<std::vector<HistoryItem>> load_history();
Status store_history(const std::vector<HistoryItem>& items);
Status add_history_item(const HistoryItem& item);
Status delete_history_entries(const std::string& id);

// Load, change and store settings.json under its lock, so that concurrent updates
// (a tool update recording `last_updated` while the Settings page saves) lose nothing.
Status update_settings(const std::function<void(Settings&)>& change);

}  // namespace vidlark::storage

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/credentials.hpp"
#include "storage/records.hpp"
#include "util/error.hpp"
#include "util/rfc3339.hpp"

namespace vidlark::storage {

// The data folder (user data folder + application id), created when missing.
Result<std::filesystem::path> get_app_dir();

// A file of the data folder whose content could not be read as its record (not UTF-8, not
// JSON, not the record's shape). Its bytes are moved aside, never overwritten, and the file
// then reads as fresh, so that what comes next is recorded again. A file the system cannot
// read (a denied permission, an I/O error) stays an error and stays where it is.
struct SetAsideFile {
  std::string file;                // "history.json"
  std::filesystem::path moved_to;  // ".../history.json.corrupt-20240113T101530Z"
  std::string reason;              // the reader's message
};

// Every file this process has moved aside, oldest first.
std::vector<SetAsideFile> set_aside_files();

// While it lives, `watcher` is called for each file moved aside, on the thread that moved
// it, in the order they were moved. It must not call back into the store.
class SetAsideWatch {
 public:
  explicit SetAsideWatch(std::function<void(const SetAsideFile&)> watcher);
  ~SetAsideWatch();
  SetAsideWatch(const SetAsideWatch&) = delete;
  SetAsideWatch& operator=(const SetAsideWatch&) = delete;

 private:
  std::uint64_t key_;
};

// "history.json.corrupt-20240113T101530Z", with "-2", "-3" … after it for `attempt` 2, 3 …:
// a time without separators, since Windows allows no ":" in a file name.
std::string set_aside_name(std::string_view file, const Timestamp& when, int attempt = 1);

// One JSON file of the data folder with its record type. Every load and store holds the
// file's lock among this process's threads; stores and updates also hold it against other
// processes, from their load to their store. Each store replaces the whole file through a
// temporary file, so a reader never sees half of one.
template <class T>
struct StoredFile {
  const char* name;                           // "history.json"
  Result<T> (*parse)(std::string_view text);  // a failure means content that is no record
  T (*fresh)();                               // what a missing or set-aside file reads as
  Json (*to_json)(const T& record);
};

namespace detail {

// Hands the file's text to `read` (nullopt when there is no file); when `read` fails, or
// the text is not UTF-8, the file is moved aside and `read` gets nullopt.
using ReadText = std::function<Status(const std::optional<std::string>& text)>;
using WriteText = std::function<std::string()>;

Status load_file(const char* name, const ReadText& read);
Status store_file(const char* name, const WriteText& write);
Status update_file(const char* name, const ReadText& read, const WriteText& write);

template <class T>
ReadText read_into(const StoredFile<T>& file, std::optional<T>& record) {
  return [&file, &record](const std::optional<std::string>& text) -> Status {
    if (!text) {
      record = file.fresh();
      return {};
    }
    auto parsed = file.parse(*text);
    if (!parsed) return std::unexpected(parsed.error());
    record = std::move(*parsed);
    return {};
  };
}

}  // namespace detail

template <class T>
Result<T> load_stored(const StoredFile<T>& file) {
  std::optional<T> record;
  if (auto loaded = detail::load_file(file.name, detail::read_into(file, record)); !loaded)
    return std::unexpected(loaded.error());
  return std::move(*record);
}

// Writes without reading what was there.
template <class T>
Status store_stored(const StoredFile<T>& file, const T& record) {
  return detail::store_file(file.name, [&] { return write_pretty_json(file.to_json(record)); });
}

// Loads, changes and stores under the file's locks, so that concurrent changes (a tool
// update recording `last_updated` while the Settings page saves, two downloads ending
// together) lose nothing.
template <class T>
Status update_stored(const StoredFile<T>& file, const std::function<void(T&)>& change) {
  std::optional<T> record;
  return detail::update_file(file.name, detail::read_into(file, record), [&] {
    change(*record);
    return write_pretty_json(file.to_json(*record));
  });
}

// Any further JSON file of the data folder as a checked document, under the same rules
// (locks, whole-file replacement, a file of no record moved aside): a missing file, or
// one moved aside, reads as nullopt.
Result<std::optional<Json>> load_data_file(const std::string& name, const schema::TypePtr& type);
// What one update last wrote to a data file. The next update that finds the file as it was
// left (same path, modification time and size) takes this content instead of reading and
// checking the whole file again, so a file rewritten on every change stays cheap to change.
struct DataFileCache {
  std::filesystem::path file;
  std::filesystem::file_time_type written_at{};
  std::uintmax_t size = 0;
  std::optional<Json> content;
};

// Loads the file, lets `change` make the new content from it and stores that, under the
// file's locks. `cache`, when given, is only touched under those locks.
Status update_data_file(const std::string& name, const schema::TypePtr& type,
                        const std::function<Json(std::optional<Json>)>& change,
                        DataFileCache* cache = nullptr);

// settings.json as it lies on disk; load_settings and the rest below give and take the
// settings with their proxy's password in place and keep it out of the file.
const StoredFile<StoredSettings>& settings_file();
const StoredFile<std::vector<HistoryItem>>& history_file();

Settings default_settings();
Result<Settings> load_settings();
Status store_settings(const Settings& settings);
Status update_settings(const std::function<void(Settings&)>& change);
// Where the stored proxy's password is kept, for the Settings page's notice.
Result<PasswordKeeping> proxy_password_keeping();

Result<std::vector<HistoryItem>> load_history();
Status store_history(const std::vector<HistoryItem>& items);
Status add_history_item(const HistoryItem& item);
Status delete_history_entries(const std::string& id);

}  // namespace vidlark::storage

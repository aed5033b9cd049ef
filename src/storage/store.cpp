#include "storage/store.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "config/identity.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_lock.hpp"
#include "platform/platform.hpp"
#include "util/utf8.hpp"

namespace vidlark::storage {
namespace {

namespace fs = std::filesystem;

// Every file of the data folder is the user's alone, whatever the umask.
constexpr unsigned kPrivateFileMode = 0600;

// One lock per file for the whole process, held from a load to the store that follows,
// so read-modify-write operations from different threads never interleave.
std::mutex& lock_for(const fs::path& file) {
  static std::mutex registry_mutex;
  static std::map<fs::path, std::unique_ptr<std::mutex>> registry;
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[file.lexically_normal()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

Result<fs::path> file_in_app_dir(const char* name) {
  auto dir = get_app_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / name;
}

// Ok(nullopt) only when the file does not exist: a folder that cannot be searched or a
// link loop is an error, so that nothing is mistaken for a fresh profile and overwritten.
Result<std::optional<std::string>> read_if_present(const fs::path& file) {
  std::error_code ec;
  (void)fs::status(file, ec);
  if (ec == std::errc::no_such_file_or_directory) return std::optional<std::string>{};
  if (ec) return fail_os(ec);
  auto content = platform::read_file(file);
  if (!content) return std::unexpected(content.error());
  return std::optional<std::string>(std::move(*content));
}

// The file a store replaces: a link to the file is followed to its target (which may not
// exist yet), so the user's link stays a link.
Result<fs::path> final_target(fs::path file) {
  constexpr int kMaxLinks = 40;  // as the kernel allows
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    if (ec == std::errc::no_such_file_or_directory || (!ec && !fs::is_symlink(status))) return file;
    if (ec) return fail_os(ec);
    fs::path link = fs::read_symlink(file, ec);
    if (ec) return fail_os(ec);
    file = link.is_absolute() ? link : file.parent_path() / link;
  }
  return fail_os(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

// "history.json.1a2b3c4d.tmp": what a store that was killed before its rename leaves.
bool is_leftover_of(const std::string& name, const std::string& target_name) {
  constexpr size_t kSuffixDigits = 8;
  if (name.size() != target_name.size() + 1 + kSuffixDigits + 4) return false;
  if (!name.starts_with(target_name + ".") || !name.ends_with(".tmp")) return false;
  const std::string_view digits(name.data() + target_name.size() + 1, kSuffixDigits);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Runs under the file's lock in every process, so no other store is writing one of these.
void remove_leftovers(const fs::path& target) {
  std::error_code ec;
  const std::string target_name = target.filename().string();
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (is_leftover_of(it->path().filename().string(), target_name)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

Status store_text(const fs::path& file, const std::string& text) {
  auto target = final_target(file);
  if (!target) return std::unexpected(target.error());
  remove_leftovers(*target);
  return platform::write_file_atomically(*target, text, kPrivateFileMode);
}

fs::path lock_file_of(const fs::path& file) {
  fs::path lock_file = file;
  lock_file += ".lock";
  return lock_file;
}

// A store renames a complete file into place, so a plain load needs no lock against
// other processes (and keeps working in a folder it may not write to); everything that
// writes holds the lock file beside the JSON file, from its load to its store.
enum class Writes { No, Yes };

// Runs `body` with the file's path while holding that file's lock among this process's
// threads and, for writes, against other processes (a second instance, vidlark-invoke).
template <class F>
auto with_locked_file(const char* name, Writes writes, F&& body)
    -> decltype(body(std::declval<const fs::path&>())) {
  auto file = file_in_app_dir(name);
  if (!file) return std::unexpected(file.error());
  std::lock_guard lock(lock_for(*file));
  platform::FileLock across_processes;
  if (writes == Writes::Yes) {
    if (auto locked = across_processes.acquire(lock_file_of(*file)); !locked)
      return std::unexpected(locked.error());
  }
  return body(*file);
}

struct SetAsideRegistry {
  std::mutex mutex;
  std::vector<SetAsideFile> moved;
  std::map<std::uint64_t, std::function<void(const SetAsideFile&)>> watchers;
  std::uint64_t next_key = 0;
};

SetAsideRegistry& set_aside_registry() {
  static SetAsideRegistry registry;
  return registry;
}

// Runs under the file's lock in every process. The name carries the time and, when a
// copy of that second is there already, a count, so no earlier copy is ever replaced.
Result<fs::path> move_aside(const fs::path& file) {
  auto target = final_target(file);
  if (!target) return std::unexpected(target.error());
  const Timestamp now = Timestamp::now();
  constexpr int kMaxAttempts = 1000;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const fs::path aside =
        target->parent_path() / set_aside_name(target->filename().string(), now, attempt);
    auto moved = platform::move_without_replacing(*target, aside);
    if (!moved) return std::unexpected(moved.error());
    if (!*moved) continue;
    // A file of an earlier version may have been readable by all; the copy keeps what it
    // held (a password, perhaps) for the user alone.
    (void)platform::make_private_file(aside);
    return aside;
  }
  return fail_os(std::make_error_code(std::errc::file_exists));
}

void announce(SetAsideFile moved) {
  auto& registry = set_aside_registry();
  std::lock_guard lock(registry.mutex);
  for (const auto& [key, watcher] : registry.watchers) watcher(moved);
  registry.moved.push_back(std::move(moved));
}

// What `read` cannot take is no system failure but content that is no record: it is moved
// aside and the file reads as missing. A plain load holds no lock against other processes,
// so it takes that lock first and looks again, since another process may be replacing the
// file; where it cannot (a folder it may only read), it fails as before and moves nothing.
Status read_or_set_aside(const char* name, const fs::path& file, const detail::ReadText& read,
                         Writes held) {
  const auto content_fault = [&]() -> Result<std::optional<std::string>> {
    auto content = read_if_present(file);
    if (!content) return std::unexpected(content.error());
    if (*content && !is_valid_utf8(**content))
      return std::optional<std::string>("stream did not contain valid UTF-8");
    if (auto taken = read(*content); !taken) return std::optional(taken.error().message());
    return std::optional<std::string>{};
  };
  auto fault = content_fault();
  if (!fault || !*fault) return fault ? Status{} : std::unexpected(fault.error());

  platform::FileLock across_processes;
  if (held == Writes::No) {
    if (!across_processes.acquire(lock_file_of(file))) return fail(**fault);
    fault = content_fault();
    if (!fault || !*fault) return fault ? Status{} : std::unexpected(fault.error());
  }
  auto aside = move_aside(file);
  if (!aside) return fail(**fault + "; it could not be moved aside: " + aside.error().message());
  announce({name, std::move(*aside), std::move(**fault)});
  return read(std::nullopt);
}

}  // namespace

Result<fs::path> get_app_dir() {
  auto base = platform::user_data_dir();
  if (!base) return std::unexpected(base.error());
  fs::path dir = *base / kAppIdentifier;
  // It holds the settings, the history and the unfinished downloads: no one else's to read.
  if (auto created = platform::create_private_folder(dir); !created)
    return std::unexpected(created.error());
  return dir;
}

std::vector<SetAsideFile> set_aside_files() {
  auto& registry = set_aside_registry();
  std::lock_guard lock(registry.mutex);
  return registry.moved;
}

SetAsideWatch::SetAsideWatch(std::function<void(const SetAsideFile&)> watcher) {
  auto& registry = set_aside_registry();
  std::lock_guard lock(registry.mutex);
  key_ = registry.next_key++;
  registry.watchers.emplace(key_, std::move(watcher));
}

SetAsideWatch::~SetAsideWatch() {
  auto& registry = set_aside_registry();
  std::lock_guard lock(registry.mutex);
  registry.watchers.erase(key_);
}

std::string set_aside_name(std::string_view file, const Timestamp& when, int attempt) {
  // "2024-01-13T10:15:30…" without its separators and fraction.
  std::string stamp;
  for (const char c : format_rfc3339(when).substr(0, 19)) {
    if (c != '-' && c != ':') stamp += c;
  }
  std::string name = std::string(file) + ".corrupt-" + stamp + "Z";
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name;
}

namespace detail {

Status load_file(const char* name, const ReadText& read) {
  return with_locked_file(name, Writes::No, [&](const fs::path& file) {
    return read_or_set_aside(name, file, read, Writes::No);
  });
}

Status store_file(const char* name, const WriteText& write) {
  return with_locked_file(name, Writes::Yes,
                          [&](const fs::path& file) { return store_text(file, write()); });
}

Status update_file(const char* name, const ReadText& read, const WriteText& write) {
  return with_locked_file(name, Writes::Yes, [&](const fs::path& file) -> Status {
    if (auto loaded = read_or_set_aside(name, file, read, Writes::Yes); !loaded) return loaded;
    return store_text(file, write());
  });
}

}  // namespace detail

namespace {

detail::ReadText read_document(const schema::TypePtr& type, std::optional<Json>& document) {
  return [&type, &document](const std::optional<std::string>& text) -> Status {
    document.reset();
    if (!text) return {};
    auto json = read_json_record(*text, type);
    if (!json) return std::unexpected(json.error());
    document = std::move(*json);
    return {};
  };
}

}  // namespace

Result<std::optional<Json>> load_data_file(const std::string& name, const schema::TypePtr& type) {
  std::optional<Json> document;
  if (auto loaded = detail::load_file(name.c_str(), read_document(type, document)); !loaded)
    return std::unexpected(loaded.error());
  return document;
}

namespace {

bool left_as_written(const DataFileCache& cache, const fs::path& file) {
  if (!cache.content || cache.file != file) return false;
  std::error_code ec;
  const auto written_at = fs::last_write_time(file, ec);
  if (ec) return false;
  const auto size = fs::file_size(file, ec);
  return !ec && written_at == cache.written_at && size == cache.size;
}

void remember_written(DataFileCache& cache, const fs::path& file, Json content) {
  std::error_code time_error, size_error;
  cache.written_at = fs::last_write_time(file, time_error);
  cache.size = fs::file_size(file, size_error);
  cache.file = file;
  cache.content.reset();
  if (!time_error && !size_error) cache.content = std::move(content);
}

}  // namespace

Status update_data_file(const std::string& name, const schema::TypePtr& type,
                        const std::function<Json(std::optional<Json>)>& change,
                        DataFileCache* cache) {
  return with_locked_file(name.c_str(), Writes::Yes, [&](const fs::path& file) -> Status {
    std::optional<Json> document;
    if (cache && left_as_written(*cache, file)) {
      document = std::move(cache->content);
      cache->content.reset();
    } else if (auto loaded = read_or_set_aside(name.c_str(), file, read_document(type, document),
                                               Writes::Yes);
               !loaded) {
      return loaded;
    }
    Json next = change(std::move(document));
    if (auto stored = store_text(file, write_pretty_json(next)); !stored) return stored;
    if (cache) remember_written(*cache, file, std::move(next));
    return {};
  });
}

const StoredFile<StoredSettings>& settings_file() {
  static const StoredFile<StoredSettings> file{"settings.json", parse_stored_settings,
                                               [] {
                                                 return StoredSettings{default_settings(), {}};
                                               },
                                               to_json};
  return file;
}

const StoredFile<std::vector<HistoryItem>>& history_file() {
  static const StoredFile<std::vector<HistoryItem>> file{
      "history.json", parse_history, [] { return std::vector<HistoryItem>{}; }, to_json};
  return file;
}

Settings default_settings() {
  return Settings{platform::downloads_dir(), "system", std::nullopt};
}

namespace {

// The settings as the rest of the program sees them: the proxy with its password. A file
// of an earlier version holds the password in the address itself, which stays as it is.
Settings with_password(const StoredSettings& stored) {
  Settings settings = stored.settings;
  if (auto password = kept_password(stored.proxy_password_key))
    settings.ytdlp.proxy = join_proxy_password(settings.ytdlp.proxy, *password);
  return settings;
}

bool holds_password(const StoredSettings& stored) {
  return !split_proxy_password(stored.settings.ytdlp.proxy).password.empty();
}

// Changes the settings under the file's locks and writes them back with the password kept
// apart. The key stays while the password does; a new password gets a new key, and the old
// entry goes once the file no longer names it.
Status rewrite_settings(const std::function<void(Settings&)>& change) {
  std::string obsolete_key;
  auto written = update_stored<StoredSettings>(settings_file(), [&](StoredSettings& stored) {
    Settings settings = with_password(stored);
    change(settings);
    auto [address, password] = split_proxy_password(settings.ytdlp.proxy);
    std::string key = stored.proxy_password_key;
    if (password.empty()) {
      key.clear();
    } else if (kept_password(key) != password) {
      key = keep_password(password, address);
    }
    if (key != stored.proxy_password_key) obsolete_key = stored.proxy_password_key;
    settings.ytdlp.proxy = std::move(address);
    stored = {std::move(settings), std::move(key)};
  });
  if (written) forget_password(obsolete_key);
  return written;
}

}  // namespace

Result<Settings> load_settings() {
  auto stored = load_stored(settings_file());
  if (!stored) return std::unexpected(stored.error());
  if (!holds_password(*stored)) return with_password(*stored);
  // A password in the file itself (an earlier version wrote it so) moves to the secret
  // store, and the file is written again without it. Where the file cannot be written (a
  // folder the user made read-only) the settings still load as they are.
  if (!rewrite_settings([](Settings&) {})) return with_password(*stored);
  auto moved = load_stored(settings_file());
  return moved ? with_password(*moved) : with_password(*stored);
}

Status store_settings(const Settings& settings) {
  return rewrite_settings([&](Settings& stored) { stored = settings; });
}

Status update_settings(const std::function<void(Settings&)>& change) {
  return rewrite_settings(change);
}

Result<PasswordKeeping> proxy_password_keeping() {
  auto stored = load_stored(settings_file());
  if (!stored) return std::unexpected(stored.error());
  return keeping_of(stored->proxy_password_key);
}

Result<std::vector<HistoryItem>> load_history() {
  return load_stored(history_file());
}

Status store_history(const std::vector<HistoryItem>& items) {
  return store_stored(history_file(), items);
}

Status add_history_item(const HistoryItem& item) {
  return update_stored<std::vector<HistoryItem>>(
      history_file(), [&](std::vector<HistoryItem>& items) { items.insert(items.begin(), item); });
}

Status delete_history_entries(const std::string& id) {
  return update_stored<std::vector<HistoryItem>>(
      history_file(), [&](std::vector<HistoryItem>& items) {
        std::erase_if(items, [&](const HistoryItem& entry) { return entry.id == id; });
      });
}

}  // namespace vidlark::storage

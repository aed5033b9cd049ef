#include "commands/dispatcher.hpp"
#include "commands/downloads.hpp"
#include "commands/set_aside_reporter.hpp"
#include "downloader/events.hpp"
#include "downloader/job_store.hpp"
#include "downloader/subscriptions.hpp"
#include "storage/codes.hpp"
#include "storage/download_archive.hpp"
#include "storage/store.hpp"
#include "util/paths.hpp"

namespace vidlark::commands {
namespace {

// What the user reads about a file moved aside, on its page and in the log: the Chinese
// text, and the code with its params that a page words in the user's language.
struct SetAsideNotice {
  std::string message;
  std::string_view code;
  ErrorParams params;
};

SetAsideNotice set_aside_notice(const storage::SetAsideFile& moved) {
  namespace codes = storage::codes;
  const std::string where = path_to_utf8(moved.moved_to);
  const auto notice = [&](std::string text, std::string_view code) {
    return SetAsideNotice{std::move(text) + where, code, {{"moved_to", where}}};
  };
  if (moved.file == storage::history_file().name)
    return notice("历史记录文件无法读取，已另存为 ", codes::kHistorySetAside);
  if (moved.file == storage::settings_file().name)
    return notice("设置文件无法读取，已改用默认设置，原文件已另存为 ", codes::kSettingsSetAside);
  if (moved.file == storage::kArchiveFile || moved.file == storage::kArchiveDatesFile) {
    return notice("下载记录文件无法读取，之前下载过的视频不再标记为已下载，原文件已另存为 ",
                  codes::kArchiveSetAside);
  }
  if (moved.file == downloader::kSubscriptionsFile)
    return notice("订阅列表文件无法读取，订阅需要重新添加，原文件已另存为 ",
                  codes::kSubscriptionsSetAside);
  if (moved.file == downloader::kJobsFile) {
    return notice("下载任务列表文件无法读取，未完成的下载无法恢复，原文件已另存为 ",
                  codes::kJobsSetAside);
  }
  return {moved.file + " 无法读取，已另存为 " + where,
          codes::kFileSetAside,
          {{"file", moved.file}, {"moved_to", where}}};
}

Answer get_set_aside_files(AppContext&, const Args&) {
  Json answer = Json::array();
  for (const auto& moved : storage::set_aside_files()) {
    Json entry = Json::object();
    entry["file"] = moved.file;
    entry["moved_to"] = path_to_utf8(moved.moved_to);
    entry["reason"] = moved.reason;
    auto notice = set_aside_notice(moved);
    entry["message"] = std::move(notice.message);
    entry["code"] = notice.code;
    entry["params"] = Json(notice.params);
    answer.push_back(std::move(entry));
  }
  return answer;
}

Answer get_settings(AppContext&, const Args&) {
  auto settings = storage::load_settings();
  if (!settings) return error_text(settings.error());
  return storage::to_json(*settings);
}

Answer save_settings(AppContext& context, const Args& args) {
  if (const Json* sent = args.raw("settings")) {
    if (auto fits = storage::check_settings_members(*sent); !fits) return error_text(fits.error());
  }
  auto json = args.record("settings", storage::settings_schema());
  if (!json) return std::unexpected(json.error());
  if (auto valid = storage::check_settings_values(*json); !valid) return error_text(valid.error());
  const auto settings = storage::settings_from_checked(*json);
  if (auto stored = storage::store_settings(settings); !stored) return error_text(stored.error());
  settings_changed(context, settings);
  // The native surfaces change language with the pages, without a restart.
  context.windows.language_changed(settings.language);
  return Json(nullptr);
}

std::string_view keeping_name(storage::PasswordKeeping keeping) {
  switch (keeping) {
    case storage::PasswordKeeping::SecretStore:
      return "secret_store";
    case storage::PasswordKeeping::ThisRun:
      return "this_run";
    case storage::PasswordKeeping::Lost:
      return "lost";
    case storage::PasswordKeeping::None:
      break;
  }
  return "none";
}

Answer get_proxy_password_keeping(AppContext&, const Args&) {
  auto keeping = storage::proxy_password_keeping();
  if (!keeping) return error_text(keeping.error());
  return Json(keeping_name(*keeping));
}

Answer get_history(AppContext&, const Args&) {
  auto items = storage::load_history();
  if (!items) return error_text(items.error());
  return storage::to_json(*items);
}

Answer clear_history(AppContext&, const Args&) {
  // Deliberately does not read the old file, so a corrupt history can be replaced.
  return to_answer(storage::store_history({}));
}

Answer delete_history_item(AppContext&, const Args& args) {
  auto id = args.string("id");
  if (!id) return std::unexpected(id.error());
  return to_answer(storage::delete_history_entries(*id));
}

}  // namespace

SetAsideReporter::SetAsideReporter(EventSink& events)
    : watch_(std::make_unique<storage::SetAsideWatch>([&events](
                                                          const storage::SetAsideFile& moved) {
        auto notice = set_aside_notice(moved);
        downloader::emit_log(events, {std::string(kStorageLogId), std::move(notice.message),
                                      "error", std::string(notice.code), std::move(notice.params)});
      })) {}

SetAsideReporter::~SetAsideReporter() = default;

void register_storage_commands(CommandTable& table) {
  table.add("get_settings", Runs::Sync, get_settings);
  table.add("save_settings", Runs::Sync, save_settings);
  table.add("get_history", Runs::Sync, get_history);
  table.add("clear_history", Runs::Sync, clear_history);
  table.add("delete_history_item", Runs::Sync, delete_history_item);
  table.add("get_set_aside_files", Runs::Sync, get_set_aside_files);
  table.add("get_proxy_password_keeping", Runs::Sync, get_proxy_password_keeping);
}

}  // namespace vidlark::commands

#include <filesystem>
#include <system_error>

#include "commands/close_splash.hpp"
#include "commands/dispatcher.hpp"
#include "platform/autostart.hpp"
#include "platform/platform.hpp"
#include "util/paths.hpp"

namespace vidlark::commands {
namespace {

Answer close_splash_command(AppContext& context, const Args&) {
  close_splash(context.windows);
  return Json(nullptr);
}

// The frameless splash has no close button: its page offers this instead once the check
// has failed.
Answer quit_app(AppContext& context, const Args&) {
  context.windows.quit_application();
  return Json(nullptr);
}

// The path as received when the system knows it (folder or file), else the Downloads
// folder, else the current folder: the button always shows the user a folder.
std::filesystem::path reveal_target(const std::string& path) {
  std::error_code ec;
  auto target = path_from_utf8(path);
  const auto status = std::filesystem::status(target, ec);
  if (!ec && status.type() != std::filesystem::file_type::not_found) return target;
  if (auto downloads = platform::downloads_dir(); !downloads.empty())
    return path_from_utf8(downloads);
  return ".";
}

Answer open_in_explorer(AppContext&, const Args& args) {
  auto path = args.string("path");
  if (!path) return std::unexpected(path.error());
  if (auto opened = platform::open_with_default_handler(reveal_target(*path)); !opened)
    return error_text(opened.error());
  return Json(nullptr);
}

// The entry itself, not a stored flag: one removed by hand reads as off.
Answer get_autostart(AppContext&, const Args&) {
  auto enabled = platform::autostart_enabled();
  if (!enabled) return error_text(enabled.error());
  return Json(*enabled);
}

Answer set_autostart(AppContext&, const Args& args) {
  auto enabled = args.boolean("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  return to_answer(platform::set_autostart(*enabled));
}

}  // namespace

void register_window_commands(CommandTable& table) {
  table.add("close_splash", Runs::Async, close_splash_command);
  table.add("open_in_explorer", Runs::Sync, open_in_explorer);
  table.add("quit_app", Runs::Sync, quit_app);
  table.add("get_autostart", Runs::Sync, get_autostart);
  table.add("set_autostart", Runs::Sync, set_autostart);
}

}  // namespace vidlark::commands

#include "binary_manager/install.hpp"
#include "binary_manager/tools.hpp"
#include "commands/dispatcher.hpp"

namespace vidlark::commands {
namespace {

binary_manager::ToolSources sources(const AppContext& context) {
  return {.config = context.config};
}

Answer get_ytdlp_version(AppContext&, const Args&) {
  return to_answer(binary_manager::get_ytdlp_version());
}

Answer get_quickjs_version(AppContext&, const Args&) {
  return to_answer(binary_manager::get_quickjs_version());
}

Answer get_ffmpeg_version(AppContext&, const Args&) {
  return to_answer(binary_manager::get_ffmpeg_version());
}

Answer init_ytdlp(AppContext& context, const Args&) {
  if (auto done = binary_manager::init_ytdlp(sources(context)); !done)
    return error_text(done.error());
  return Json(true);
}

Answer update_ytdlp(AppContext& context, const Args&) {
  return to_answer(binary_manager::update_ytdlp(sources(context)));
}

Answer update_quickjs(AppContext& context, const Args&) {
  return to_answer(binary_manager::update_quickjs(sources(context)));
}

Answer update_ffmpeg(AppContext& context, const Args&) {
  return to_answer(binary_manager::update_ffmpeg(sources(context)));
}

}  // namespace

void register_tool_commands(CommandTable& table) {
  table.add("get_ytdlp_version", Runs::InOrder, get_ytdlp_version);
  table.add("get_quickjs_version", Runs::InOrder, get_quickjs_version);
  table.add("get_ffmpeg_version", Runs::InOrder, get_ffmpeg_version);
  table.add("init_ytdlp", Runs::Async, init_ytdlp);
  table.add("update_ytdlp", Runs::Async, update_ytdlp);
  table.add("update_quickjs", Runs::Async, update_quickjs);
  table.add("update_ffmpeg", Runs::Async, update_ffmpeg);
}

}  // namespace vidlark::commands

#include "app/close_splash.hpp"
#include "commands/dispatcher.hpp"

namespace vidlark::commands {
namespace {

Answer close_splash(AppContext& context, const Args&) {
  app::close_splash(context.windows);
  return Json(nullptr);
}

}  // namespace

void register_window_commands(CommandTable& table) {
  table.add("close_splash", Runs::Async, close_splash);
}

}  // namespace vidlark::commands

#include <chrono>
#include <memory>

#include "commands/dispatcher.hpp"
#include "commands/stored_settings.hpp"
#include "helper_tools/install.hpp"
#include "helper_tools/tools.hpp"
#include "util/throttle.hpp"

namespace vidlark::commands {
namespace {

using helper_tools::InstallProgress;
using helper_tools::Tool;

// A fast download hands over a piece every few microseconds; the page needs a few a second.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

helper_tools::ToolSources sources(const AppContext& context) {
  return {.config = context.config, .proxy = stored_ytdlp_settings().proxy};
}

Answer get_ytdlp_version(AppContext&, const Args&) {
  return to_answer(helper_tools::get_ytdlp_version());
}

Answer get_quickjs_version(AppContext&, const Args&) {
  return to_answer(helper_tools::get_quickjs_version());
}

Answer get_ffmpeg_version(AppContext&, const Args&) {
  return to_answer(helper_tools::get_ffmpeg_version());
}

std::string_view tool_id(Tool tool) {
  switch (tool) {
    case Tool::Ytdlp:
      return "yt-dlp";
    case Tool::Quickjs:
      return "quickjs";
    case Tool::Ffmpeg:
      return "ffmpeg";
  }
  return "yt-dlp";
}

Json progress_payload(const InstallProgress& progress) {
  return {{"tool", tool_id(progress.tool)},
          {"received", progress.received},
          {"total", progress.total ? Json(*progress.total) : Json(nullptr)}};
}

// Tells the pages how each tool's download goes: its start and its end always, the
// pieces between at most every interval.
helper_tools::InstallProgressReport progress_events(EventSink& events) {
  auto throttle = std::make_shared<ReportThrottle>(kProgressInterval);
  return [&events, throttle](const InstallProgress& progress) {
    const bool edge = progress.received == 0 || progress.total == progress.received;
    if (throttle->admit(ReportThrottle::Clock::now(), edge))
      events.emit(kToolInstallProgressEvent, progress_payload(progress));
  };
}

Answer init_ytdlp(AppContext& context, const Args&) {
  auto tools = sources(context);
  tools.progress = progress_events(context.events);
  if (auto done = helper_tools::init_ytdlp(tools); !done) {
    context.windows.start_up_failed();
    return error_text(done.error());
  }
  return Json(true);
}

Answer update_ytdlp(AppContext& context, const Args&) {
  return to_answer(helper_tools::update_ytdlp(sources(context)));
}

Answer update_quickjs(AppContext& context, const Args&) {
  return to_answer(helper_tools::update_quickjs(sources(context)));
}

Answer update_ffmpeg(AppContext& context, const Args&) {
  return to_answer(helper_tools::update_ffmpeg(sources(context)));
}

}  // namespace

void register_tool_commands(CommandTable& table) {
  // Each probe runs on its own, under its own time limit: the page asks for all three at
  // once, and a slow tool holds back only its own answer.
  table.add("get_ytdlp_version", Runs::Async, get_ytdlp_version);
  table.add("get_quickjs_version", Runs::Async, get_quickjs_version);
  table.add("get_ffmpeg_version", Runs::Async, get_ffmpeg_version);
  table.add("init_ytdlp", Runs::Async, init_ytdlp);
  table.add("update_ytdlp", Runs::Async, update_ytdlp);
  table.add("update_quickjs", Runs::Async, update_quickjs);
  table.add("update_ffmpeg", Runs::Async, update_ffmpeg);
}

}  // namespace vidlark::commands

#include "shell_core/close_question.hpp"

#include "commands/close_splash.hpp"
#include "shell_core/texts.hpp"

namespace vidlark::shell_core {

CloseStep user_close_step(std::string_view window, bool question_shown,
                          const std::function<size_t()>& unfinished) {
  if (window == commands::kSplashWindowLabel) return {CloseStep::EndApplication};
  if (window != commands::kMainWindowLabel) return {CloseStep::Close};
  if (question_shown) return {CloseStep::BringQuestionForward};
  const size_t count = unfinished();
  if (count == 0) return {CloseStep::Close};
  return {CloseStep::Ask, count};
}

bool ends_application(std::string_view destroyed_window, bool windows_left) {
  return destroyed_window == commands::kMainWindowLabel || !windows_left;
}

CloseQuestion close_question(size_t unfinished, bool tray) {
  CloseQuestion question{
      .title = texts::text("close.title"),
      .heading = texts::text("close.heading", {{"count", std::to_string(unfinished)}}),
      .detail = texts::text("close.detail"),
      .buttons = {{CloseAnswer::Cancel, texts::text("close.cancel")},
                  {CloseAnswer::StopDownloads, texts::text("close.stop")},
                  {CloseAnswer::KeepDownloads, texts::text("close.keep")}},
      // Keeping them loses nothing, so it is what Enter does.
      .default_answer = CloseAnswer::KeepDownloads,
  };
  if (tray) {
    question.detail = texts::text("close.detailWithTray");
    question.buttons.push_back({CloseAnswer::MinimiseToTray, texts::text("close.toTray")});
    question.default_answer = CloseAnswer::MinimiseToTray;
  }
  return question;
}

std::optional<commands::DownloadsOnExit> close_choice(CloseAnswer answer) {
  switch (answer) {
    case CloseAnswer::StopDownloads:
      return commands::DownloadsOnExit::Stop;
    case CloseAnswer::KeepDownloads:
    case CloseAnswer::NotShown:
      return commands::DownloadsOnExit::Keep;
    case CloseAnswer::Cancel:
    case CloseAnswer::MinimiseToTray:
      break;
  }
  return std::nullopt;
}

}  // namespace vidlark::shell_core

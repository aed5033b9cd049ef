#include "shell_core/close_question.hpp"

#include "commands/close_splash.hpp"
#include "shell_core/language.hpp"
#include "shell_core/texts.hpp"
#include "storage/store.hpp"

namespace vidlark::shell_core {

CloseStep user_close_step(std::string_view window, bool question_shown,
                          const std::function<size_t()>& unfinished,
                          const std::function<size_t()>& subscriptions, bool tray) {
  if (window == commands::kSplashWindowLabel) return {CloseStep::EndApplication};
  if (window != commands::kMainWindowLabel) return {CloseStep::Close};
  if (question_shown) return {CloseStep::BringQuestionForward};
  if (const size_t count = unfinished(); count > 0) return {CloseStep::Ask, count};
  // Without an icon nothing could bring a hidden window back: the close quits as ever.
  if (!tray || !subscriptions) return {CloseStep::Close};
  if (const size_t count = subscriptions(); count > 0)
    return {.kind = CloseStep::AskAboutSubscriptions, .subscriptions = count};
  return {CloseStep::Close};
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
      .remember = texts::text("close.remember"),
  };
  if (tray) {
    question.detail = texts::text("close.detailWithTray");
    question.buttons.push_back({CloseAnswer::MinimiseToTray, texts::text("close.toTray")});
    question.default_answer = CloseAnswer::MinimiseToTray;
  }
  return question;
}

CloseQuestion subscriptions_close_question(size_t subscriptions) {
  return {
      .title = texts::text("close.title"),
      .heading =
          texts::text("close.subscriptionsHeading", {{"count", std::to_string(subscriptions)}}),
      .detail = texts::text("close.subscriptionsDetail"),
      .buttons = {{CloseAnswer::Cancel, texts::text("close.cancel")},
                  {CloseAnswer::KeepDownloads, texts::text("close.quit")},
                  {CloseAnswer::MinimiseToTray, texts::text("close.toTray")}},
      .default_answer = CloseAnswer::MinimiseToTray,
      .remember = texts::text("close.remember"),
  };
}

CloseQuestion close_question_for(const CloseStep& step, bool tray) {
  if (step.kind == CloseStep::AskAboutSubscriptions)
    return subscriptions_close_question(step.subscriptions);
  return close_question(step.unfinished, tray);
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

namespace {

struct RememberedAnswer {
  std::string_view setting;
  CloseAnswer answer;
};

constexpr RememberedAnswer kRememberedAnswers[] = {
    {"tray", CloseAnswer::MinimiseToTray},
    {"keep", CloseAnswer::KeepDownloads},
    {"stop", CloseAnswer::StopDownloads},
};

}  // namespace

std::optional<CloseAnswer> remembered_close_answer(std::string_view setting, bool tray) {
  for (const auto& remembered : kRememberedAnswers) {
    if (remembered.setting != setting) continue;
    if (hides_to_tray(remembered.answer) && !tray) return std::nullopt;
    return remembered.answer;
  }
  return std::nullopt;
}

std::optional<std::string_view> close_action_for(CloseAnswer answer) {
  for (const auto& remembered : kRememberedAnswers)
    if (remembered.answer == answer) return remembered.setting;
  return std::nullopt;
}

std::string stored_close_action() {
  return stored_setting_text("close_action", "ask");
}

Status remember_close_answer(CloseAnswer answer) {
  const auto setting = close_action_for(answer);
  if (!setting) return {};
  return storage::update_settings(
      [&](storage::Settings& settings) { settings.close_action = std::string(*setting); });
}

}  // namespace vidlark::shell_core

#pragma once

// Closing a window the user asked to close (title bar, window manager), and the question
// asked when the main window closes while downloads are unfinished: cancel the close, stop
// the downloads, or keep them for the next start. With no download unfinished but
// subscriptions checked in the background, and an icon that can bring the window back, the
// question is whether to hide to it so the checks go on, or quit. The shells show the question
// natively: it is the window's close, and it must be answered also when the page is busy or has
// failed.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/downloads.hpp"
#include "util/error.hpp"

namespace vidlark::shell_core {

struct CloseStep {
  enum Kind {
    Close,                  // the window goes
    EndApplication,         // the splash before the hand-over: only a hidden window would stay
    Ask,                    // downloads run: ask, and keep the window until answered
    AskAboutSubscriptions,  // only subscriptions' checks would end: ask whether to hide instead
    BringQuestionForward,   // one question for all downloads: a second close asks nothing
  };
  Kind kind = Close;
  size_t unfinished = 0;     // for Ask
  size_t subscriptions = 0;  // for AskAboutSubscriptions
};

// `unfinished` counts the downloads a close would end, `subscriptions` those checked in the
// background; they are asked only for the main window, and `subscriptions` only while
// `tray` (an icon that can bring the window back) is there, as hiding is the only way to keep
// the checks going.
CloseStep user_close_step(std::string_view window, bool question_shown,
                          const std::function<size_t()>& unfinished,
                          const std::function<size_t()>& subscriptions = {}, bool tray = false);

// The application ends with its main window, or when no window is left.
bool ends_application(std::string_view destroyed_window, bool windows_left);

enum class CloseAnswer {
  Cancel,  // the button, Esc or the question's own close
  StopDownloads,
  KeepDownloads,
  NotShown,        // the question could not be shown
  MinimiseToTray,  // the window hides, the downloads go on; offered only beside a tray icon
};

struct CloseQuestion {
  struct Button {
    CloseAnswer answer;
    std::string text;
  };
  std::string title;
  std::string heading;
  std::string detail;
  std::vector<Button> buttons;  // in the order shown
  CloseAnswer default_answer = CloseAnswer::KeepDownloads;
  std::string remember;  // the check box that keeps the answer for every later close
};

// `tray` when a notification-area icon can bring the window back: then hiding to it is
// offered, and is what Enter does, as it ends nothing.
CloseQuestion close_question(size_t unfinished, bool tray = false);
// Hide to the icon so the checks go on (the default), quit, or cancel. Quitting keeps
// whatever was queued, so it is remembered as "keep".
CloseQuestion subscriptions_close_question(size_t subscriptions);
// The question a step asks (Ask or AskAboutSubscriptions).
CloseQuestion close_question_for(const CloseStep& step, bool tray);

// The window hides and everything goes on running.
inline bool hides_to_tray(CloseAnswer answer) {
  return answer == CloseAnswer::MinimiseToTray;
}

// No choice means the window stays open (or, for MinimiseToTray, hides). A question that could not
// be shown keeps the downloads, which loses nothing, rather than leave a window that cannot be
// closed.
std::optional<commands::DownloadsOnExit> close_choice(CloseAnswer answer);

// The answer remembered in the `close_action` setting ("ask", "tray", "keep", "stop"), to
// act on without asking; none asks. Hiding to the tray is remembered only for while `tray`
// (an icon that can bring the window back) is there: without it the question is asked, so
// the window is never stranded. An unknown value asks.
std::optional<CloseAnswer> remembered_close_answer(std::string_view setting, bool tray);

// The setting that remembers `answer`; none for what is no choice (Cancel, NotShown).
std::optional<std::string_view> close_action_for(CloseAnswer answer);

// settings.json's `close_action`, "ask" when there is none or it cannot be read.
std::string stored_close_action();
// Keeps `answer` for every later close (when it is a choice at all).
Status remember_close_answer(CloseAnswer answer);

}  // namespace vidlark::shell_core

#pragma once

// Closing a window the user asked to close (title bar, window manager), and the question
// asked when the main window closes while downloads are unfinished: cancel the close, stop
// the downloads, or keep them for the next start. The shells show the question natively: it
// is the window's close, and it must be answered also when the page is busy or has failed.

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
    Close,                 // the window goes
    EndApplication,        // the splash before the hand-over: only a hidden window would stay
    Ask,                   // downloads run: ask, and keep the window until answered
    BringQuestionForward,  // one question for all downloads: a second close asks nothing
  };
  Kind kind = Close;
  size_t unfinished = 0;  // for Ask
};

// `unfinished` counts the downloads a close would end; it is asked only for the main window.
CloseStep user_close_step(std::string_view window, bool question_shown,
                          const std::function<size_t()>& unfinished);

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

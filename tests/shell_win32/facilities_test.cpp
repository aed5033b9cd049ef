// The decisions behind the shell's native facilities, without a desktop: which notification
// icon goes when, how balloon texts are cut, and what the close question's answer means.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "shell/win32/close_question.hpp"
#include "shell/win32/com.hpp"
#include "shell/win32/notification.hpp"
#include "shell/win32/start_failure.hpp"
#include "shell/win32/window_messages.hpp"

namespace vidlark::shell::win32 {
namespace {

TEST(NotificationBook, ALaterNotificationReplacesTheShownOneAndLateEndsOfOldOnesAreIgnored) {
  NotificationBook book;
  const auto first = book.show("job-1");
  EXPECT_FALSE(first.removed);
  const auto again = book.show("job-1");  // the same download, finished after a retry
  EXPECT_EQ(again.removed, first.added);
  EXPECT_NE(again.added, first.added);
  const auto other = book.show("job-2");
  EXPECT_EQ(other.removed, again.added);
  EXPECT_EQ(book.shown_id(), "job-2");

  // The replaced balloons report their end afterwards, under their own icons.
  EXPECT_FALSE(book.ended(first.added));
  EXPECT_FALSE(book.ended(again.added));
  EXPECT_EQ(book.shown_icon(), other.added);
  EXPECT_TRUE(book.ended(other.added));
  EXPECT_FALSE(book.shown_icon());
  EXPECT_FALSE(book.ended(other.added)) << "an icon removed twice";
  EXPECT_FALSE(book.show("job-3").removed);
}

TEST(NotificationBook, AClickShowsTheScreenOfTheNotificationItsIconShows) {
  using Screen = NotificationBook::Screen;
  NotificationBook book;
  const auto download = book.show("job-1");
  EXPECT_EQ(book.screen_of(download.added), Screen::Download);
  const auto follow = book.show("subscription:s1", Screen::Subscriptions);
  EXPECT_EQ(book.screen_of(follow.added), Screen::Subscriptions);
  // The replaced icon's late click is no click on the new notification.
  EXPECT_EQ(book.screen_of(download.added), Screen::Download);
  book.ended(follow.added);
  EXPECT_EQ(book.screen_of(follow.added), Screen::Download);
}

TEST(NotificationBook, TextsAreCutToTheirBufferWithoutSplittingACharacter) {
  struct Case {
    const char* name;
    std::wstring text;
    size_t capacity;
    std::wstring expected;
  };
  const std::wstring emoji = L"\U0001F3AC";  // two UTF-16 units
  const Case cases[] = {
      {"fits", L"下载完成", 64, L"下载完成"},
      {"one short of the NUL", std::wstring(63, L'a'), 64, std::wstring(63, L'a')},
      {"cut", std::wstring(64, L'a'), 64, std::wstring(62, L'a') + L"…"},
      {"cut before a pair", std::wstring(61, L'a') + emoji + L"b", 64,
       std::wstring(61, L'a') + L"…"},
      {"no room", L"abc", 0, L""},
  };
  for (const auto& c : cases) {
    const std::wstring fitted = fit_to_buffer(c.text, c.capacity);
    EXPECT_EQ(fitted, c.expected) << c.name;
    if (c.capacity > 0) {
      EXPECT_LT(fitted.size(), c.capacity) << c.name;
    }
  }
}

TEST(CloseQuestion, OnlyTheTwoChoicesCloseAndADialogThatFailedKeepsTheDownloads) {
  using commands::DownloadsOnExit;
  struct Case {
    const char* name;
    HRESULT shown;
    int button;
    std::optional<DownloadsOnExit> expected;
  };
  const Case cases[] = {
      {"stop", S_OK, kStopDownloadsButton, DownloadsOnExit::Stop},
      {"keep", S_OK, kKeepDownloadsButton, DownloadsOnExit::Keep},
      {"cancel, Esc or the title bar", S_OK, IDCANCEL, std::nullopt},
      {"no button", S_OK, 0, std::nullopt},
      {"not shown", E_OUTOFMEMORY, 0, DownloadsOnExit::Keep},
  };
  for (const auto& c : cases) EXPECT_EQ(close_choice(c.shown, c.button), c.expected) << c.name;
}

TEST(CloseQuestion, TheTrayButtonHidesAndEndsNothing) {
  EXPECT_EQ(close_answer(S_OK, kMinimiseToTrayButton), shell_core::CloseAnswer::MinimiseToTray);
  EXPECT_EQ(close_choice(S_OK, kMinimiseToTrayButton), std::nullopt);
  EXPECT_EQ(close_answer(E_OUTOFMEMORY, kMinimiseToTrayButton), shell_core::CloseAnswer::NotShown);
}

// The message-only window tells its messages apart by number alone.
TEST(WindowMessages, EachHasANumberOfItsOwnInTheApplicationsRange) {
  std::set<UINT> numbers;
  for (const auto message : kWindowMessages) {
    const UINT number = message_number(message);
    EXPECT_TRUE(numbers.insert(number).second) << number << " is taken twice";
    EXPECT_GE(number, static_cast<UINT>(WM_APP));
    EXPECT_LT(number, 0xC000u);  // below the registered messages
  }
}

TEST(StartFailure, OnlyAMissingRuntimeIsNamedAtOnceAndOthersAreTriedForAFewSeconds) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    HRESULT error;
    milliseconds since_first;
    StartFailure expected;
  };
  const Case cases[] = {
      {"no runtime", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), milliseconds(0),
       StartFailure::RuntimeMissing},
      {"data folder still held", HRESULT_FROM_WIN32(ERROR_INVALID_STATE), milliseconds(0),
       StartFailure::TryAgain},
      {"just inside the bound", E_FAIL, kStartRetryFor - milliseconds(1), StartFailure::TryAgain},
      {"past the bound", E_FAIL, kStartRetryFor, StartFailure::Report},
      {"access denied, past the bound", E_ACCESSDENIED, kStartRetryFor * 2, StartFailure::Report},
  };
  for (const auto& c : cases)
    EXPECT_EQ(start_failure(c.error, c.since_first), c.expected) << c.name;
  const std::wstring text = start_failure_text(HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_NE(text.find(L"0x8007139F"), std::wstring::npos);
  EXPECT_EQ(text.find(L"需要 Microsoft Edge WebView2 运行时"), std::wstring::npos);
}

// The runtime that calls a handler is no C++: an exception must end in the handler.
TEST(ComHandler, AnExceptionBecomesAFailedCallAndGoesNoFurther) {
  auto throwing = ScriptAdded::make(
      [](HRESULT, LPCWSTR) -> HRESULT { throw std::runtime_error("page state lost"); });
  EXPECT_EQ(throwing->Invoke(S_OK, L"id"), E_FAIL);
  auto answering = ScriptAdded::make([](HRESULT status, LPCWSTR) { return status; });
  EXPECT_EQ(answering->Invoke(E_ABORT, nullptr), E_ABORT);
}

}  // namespace
}  // namespace vidlark::shell::win32

#include "shell_core/page_recovery.hpp"

#include "commands/close_splash.hpp"
#include "shell_core/texts.hpp"

namespace vidlark::shell_core {

Recovery page_recovery(PageFailure failure, bool page_reloaded) {
  switch (failure) {
    case PageFailure::BrowserEnded:
      return Recovery::Recreate;
    case PageFailure::PageProcessEnded:
      return page_reloaded ? Recovery::GiveUp : Recovery::Reload;
    case PageFailure::PageUnresponsive:
      return page_reloaded ? Recovery::None : Recovery::Reload;
    case PageFailure::HelperEnded:
      break;
  }
  return Recovery::None;
}

Recovery browser_recovery(Recovery page, bool browser_recreated) {
  return page == Recovery::Recreate && browser_recreated ? Recovery::GiveUp : page;
}

std::string failure_text(PageFailure failure, std::string_view engine) {
  switch (failure) {
    case PageFailure::PageProcessEnded:
      return texts::kPageProcessEnded;
    case PageFailure::PageUnresponsive:
      return texts::kPageUnresponsive;
    case PageFailure::BrowserEnded:
      return texts::fill(texts::kBrowserEnded, {engine});
    case PageFailure::HelperEnded:
      break;
  }
  return texts::fill(texts::kHelperEnded, {engine});
}

namespace {

std::string_view window_name(std::string_view window) {
  return window == commands::kSplashWindowLabel ? texts::kSplashWindow : texts::kMainWindow;
}

std::string recovery_text(Recovery recovery, std::string_view engine) {
  switch (recovery) {
    case Recovery::Reload:
      return texts::kReloaded;
    case Recovery::Recreate:
      return texts::fill(texts::kRecreated, {engine});
    case Recovery::GiveUp:
      return texts::kGivenUp;
    case Recovery::None:
      break;
  }
  return texts::fill(texts::kLeftToEngine, {engine});
}

}  // namespace

std::string failure_log_line(std::string_view window, PageFailure failure, Recovery recovery,
                             std::string_view engine) {
  return texts::fill(texts::kFailureLine, {window_name(window), failure_text(failure, engine),
                                           recovery_text(recovery, engine)});
}

std::string give_up_text(PageFailure failure, std::string_view engine) {
  return texts::fill(texts::kGiveUpBox, {failure_text(failure, engine)});
}

}  // namespace vidlark::shell_core

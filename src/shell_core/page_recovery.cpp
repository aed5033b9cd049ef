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
      return texts::text("recovery.pageProcessEnded");
    case PageFailure::PageUnresponsive:
      return texts::text("recovery.pageUnresponsive");
    case PageFailure::BrowserEnded:
      return texts::text("recovery.browserEnded", {{"engine", engine}});
    case PageFailure::HelperEnded:
      break;
  }
  return texts::text("recovery.helperEnded", {{"engine", engine}});
}

namespace {

std::string window_name(std::string_view window) {
  return texts::text(window == commands::kSplashWindowLabel ? "recovery.splashWindow"
                                                            : "recovery.mainWindow");
}

std::string recovery_text(Recovery recovery, std::string_view engine) {
  switch (recovery) {
    case Recovery::Reload:
      return texts::text("recovery.reloaded");
    case Recovery::Recreate:
      return texts::text("recovery.recreated", {{"engine", engine}});
    case Recovery::GiveUp:
      return texts::text("recovery.givenUp");
    case Recovery::None:
      break;
  }
  return texts::text("recovery.leftToEngine", {{"engine", engine}});
}

}  // namespace

std::string failure_log_line(std::string_view window, PageFailure failure, Recovery recovery,
                             std::string_view engine) {
  return texts::text("recovery.logLine", {{"window", window_name(window)},
                                          {"failure", failure_text(failure, engine)},
                                          {"outcome", recovery_text(recovery, engine)}});
}

std::string give_up_text(PageFailure failure, std::string_view engine) {
  return texts::text("recovery.giveUpBox", {{"failure", failure_text(failure, engine)}});
}

}  // namespace vidlark::shell_core

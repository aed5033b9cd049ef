#include "shell/win32/process_failure.hpp"

#include "commands/close_splash.hpp"

namespace vidlark::shell::win32 {

Recovery page_recovery(COREWEBVIEW2_PROCESS_FAILED_KIND kind, bool page_reloaded) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return Recovery::Recreate;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return page_reloaded ? Recovery::GiveUp : Recovery::Reload;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return page_reloaded ? Recovery::None : Recovery::Reload;
    default:
      // Frames of other sites (the pages have none), the GPU and the helper processes: the
      // runtime starts them again itself.
      return Recovery::None;
  }
}

std::string_view failure_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return "WebView2 浏览器进程意外退出";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return "页面进程意外退出";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return "页面无响应";
    default:
      return "WebView2 的辅助进程意外退出";
  }
}

namespace {

std::string_view window_name(std::string_view window) {
  return window == commands::kSplashWindowLabel ? "启动窗口" : "主窗口";
}

std::string_view recovery_text(Recovery recovery) {
  switch (recovery) {
    case Recovery::Reload:
      return "已重新加载页面";
    case Recovery::Recreate:
      return "已重新启动 WebView2";
    case Recovery::GiveUp:
      return "无法恢复，Vidlark 将退出";
    case Recovery::None:
      break;
  }
  return "由 WebView2 自行恢复";
}

}  // namespace

std::string failure_log_line(std::string_view window, COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                             Recovery recovery) {
  return std::string(window_name(window)) + "：" + std::string(failure_text(kind)) + "，" +
         std::string(recovery_text(recovery));
}

std::string give_up_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  return "Vidlark 的界面无法恢复：" + std::string(failure_text(kind)) +
         "。\n\n未完成的下载已保留，下次启动 Vidlark 时可以继续。";
}

}  // namespace vidlark::shell::win32

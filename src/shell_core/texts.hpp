#pragma once

// Every text of the shells' native surfaces that a person reads: the close question, the
// notification-area icon's menu and the page-process failures. Kept together so that they can move
// into the catalogues at once. Each `{}` is filled in, in order, by fill().

#include <initializer_list>
#include <string>
#include <string_view>

namespace vidlark::shell_core::texts {

inline constexpr const char* kCloseTitle = "关闭 Vidlark";
inline constexpr const char* kCloseHeading = "还有 {} 个下载未完成";
inline constexpr const char* kCloseDetail = "停止这些下载，还是保留它们，下次启动时继续？";
inline constexpr const char* kCloseCancel = "取消";
inline constexpr const char* kCloseStop = "停止下载并退出";
inline constexpr const char* kCloseKeep = "保留，下次继续";
inline constexpr const char* kCloseDetailWithTray =
    "最小化到托盘，下载在后台继续；或者停止这些下载，或保留它们，下次启动时继续。";
inline constexpr const char* kCloseToTray = "最小化到托盘";

inline constexpr const char* kTrayTooltip = "Vidlark";
inline constexpr const char* kTrayShowWindow = "显示窗口";
inline constexpr const char* kTrayPauseAll = "暂停全部";
inline constexpr const char* kTrayQuit = "退出";

inline constexpr const char* kSplashWindow = "启动窗口";
inline constexpr const char* kMainWindow = "主窗口";
inline constexpr const char* kPageProcessEnded = "页面进程意外退出";
inline constexpr const char* kPageUnresponsive = "页面无响应";
inline constexpr const char* kBrowserEnded = "{} 浏览器进程意外退出";
inline constexpr const char* kHelperEnded = "{} 的辅助进程意外退出";
inline constexpr const char* kReloaded = "已重新加载页面";
inline constexpr const char* kRecreated = "已重新启动 {}";
inline constexpr const char* kGivenUp = "无法恢复，Vidlark 将退出";
inline constexpr const char* kLeftToEngine = "由 {} 自行恢复";
inline constexpr const char* kFailureLine = "{}：{}，{}";
inline constexpr const char* kGiveUpBox =
    "Vidlark 的界面无法恢复：{}。\n\n未完成的下载已保留，下次启动 Vidlark 时可以继续。";

// `pattern` with each `{}` replaced by the next of `values`; a `{}` without a value stays.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace vidlark::shell_core::texts

#include "shell/win32/start_failure.hpp"

#include <cstdio>

namespace vidlark::shell::win32 {

StartFailure start_failure(HRESULT error, std::chrono::steady_clock::duration since_first) {
  // The loader's answer when it finds no runtime at all.
  if (error == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return StartFailure::RuntimeMissing;
  return since_first < kStartRetryFor ? StartFailure::TryAgain : StartFailure::Report;
}

std::wstring error_code_text(HRESULT error) {
  wchar_t code[16];
  std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(error));
  return code;
}

std::wstring runtime_missing_text(HRESULT error, const wchar_t* download_page) {
  return std::wstring(
             L"需要 Microsoft Edge WebView2 运行时才能运行 Vidlark，但在这台电脑上没有找到"
             L"可用的运行时。\n\n请从以下地址下载并安装后重新启动 Vidlark：\n") +
         download_page + L"\n\n（错误代码 " + error_code_text(error) + L"）";
}

std::wstring start_failure_text(HRESULT error) {
  return L"Vidlark 的界面无法启动：WebView2 运行时没能创建浏览器（错误代码 " +
         error_code_text(error) +
         L"）。\n\n如果刚刚关闭过 Vidlark，请稍等片刻再启动。问题依旧时，请重新启动电脑，"
         L"或重新安装 WebView2 运行时。";
}

}  // namespace vidlark::shell::win32

#include "shell/win32/start_failure.hpp"

#include <cstdio>

#include "shell_core/texts.hpp"
#include "util/utf16.hpp"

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
  return widen(shell_core::texts::text(
      "start.runtimeMissing",
      {{"page", narrow(download_page)}, {"code", narrow(error_code_text(error))}}));
}

std::wstring start_failure_text(HRESULT error) {
  return widen(
      shell_core::texts::text("start.startFailed", {{"code", narrow(error_code_text(error))}}));
}

}  // namespace vidlark::shell::win32

#include <windows.h>

#include "util/error.hpp"
#include "util/utf16.hpp"

namespace vidlark {
namespace {

// The system's text for a Win32 error code, in the user's language.
std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length ? narrow({buffer, length}) : "Unknown error";
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

std::string with_number(std::string text, int code) {
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace

// Codes on Windows are Win32 error codes (GetLastError).
std::string os_error_message(int code) {
  return with_number(system_text(static_cast<DWORD>(code)), code);
}

// The C++ library reports some failures as C library errno values: those keep its text.
std::string os_error_message(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return os_error_message(ec.value());
  return with_number(ec.message(), ec.value());
}

}  // namespace vidlark

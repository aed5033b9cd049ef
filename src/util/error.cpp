#include "util/error.hpp"

#include <cstring>

namespace vidlark {

std::string os_error_message(int code) {
  char buffer[256];
  // GNU strerror_r returns a pointer that may or may not be into the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_message(const std::error_code& ec) {
  return os_error_message(ec.value());
}

}  // namespace vidlark

#pragma once

#include <expected>
#include <string>
#include <system_error>
#include <utility>

namespace vidlark {

// A failure carries one human-readable message; that message is what a command answers.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

// "No such file or directory (os error 2)": the platform's text, then the number.
// `code` is the system's own error number (errno on Linux, GetLastError on Windows).
std::string os_error_message(int code);
std::string os_error_message(const std::error_code& ec);
inline std::unexpected<Error> fail_os(int code) {
  return fail(os_error_message(code));
}
inline std::unexpected<Error> fail_os(const std::error_code& ec) {
  return fail(os_error_message(ec));
}

}  // namespace vidlark

#pragma once

#include <array>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace vidlark {

// What a page needs to word a failure itself: its values by name ("status": "404").
using ErrorParams = std::map<std::string, std::string>;

// A failure carries one human-readable message; that message is what a command answers.
// One that a page words itself also carries a stable code with its params, and the raw
// text behind it (a tool's own words) as the detail.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, std::string code, ErrorParams params = {}, std::string detail = {})
      : message_(std::move(message)),
        code_(std::move(code)),
        params_(std::move(params)),
        detail_(std::move(detail)) {}
  const std::string& message() const { return message_; }
  const std::string& code() const { return code_; }  // empty when the failure has none
  const ErrorParams& params() const { return params_; }
  const std::string& detail() const { return detail_; }

 private:
  std::string message_;
  std::string code_;
  ErrorParams params_;
  std::string detail_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

// A failure a page words itself: `message` stays the answer's text for the command line and
// the log.
inline std::unexpected<Error> fail(std::string message, std::string_view code,
                                   ErrorParams params = {}, std::string detail = {}) {
  return std::unexpected(
      Error(std::move(message), std::string(code), std::move(params), std::move(detail)));
}

// A code the backend may send, with the names of the params its sentence uses: each area
// lists its own, and the pages' catalogues are held against the lists.
struct CodeDeclaration {
  std::string_view code;
  std::array<std::string_view, 3> params{};  // the unused ones empty
};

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

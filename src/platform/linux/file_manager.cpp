#include <string>

#include "platform/file_uri.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace vidlark::platform {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// xdg-open picks the desktop's own handler (GIO, KDE, a plain MIME lookup) and returns
// at once; it is the one opener every Linux desktop ships.
Status open_with_xdg(std::string argument) {
  return spawn_detached(CommandLine{"xdg-open", {std::move(argument)}});
}

}  // namespace

// Percent-encoding a path is a few lines; the libraries the core links offer no form
// that keeps "/" as it is.
std::string file_uri(const std::filesystem::path& absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : absolute_path.native()) {
    if (is_unreserved(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

Status open_with_default_handler(const std::filesystem::path& target) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(target, ec);
  if (ec) return fail_os(ec);
  auto normal = absolute.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path())
    normal = normal.parent_path();  // "dir/."
  return open_with_xdg(file_uri(normal));
}

Status open_url(const std::string& url) {
  return open_with_xdg(url);
}

}  // namespace vidlark::platform

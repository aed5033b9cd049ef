#include <string>

#include "platform/file_uri.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "util/ascii.hpp"

namespace vidlark::platform {
namespace {

// xdg-open picks the desktop's own handler (GIO, KDE, a plain MIME lookup) and returns
// at once; it is the one opener every Linux desktop ships.
Status open_with_xdg(std::string argument) {
  return spawn_detached(CommandLine{"xdg-open", {std::move(argument)}});
}

}  // namespace

std::string file_uri(const std::filesystem::path& absolute_path) {
  return "file://" + percent_encode(absolute_path.native(), "/");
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

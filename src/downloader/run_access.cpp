#include "downloader/run_access.hpp"

#include <algorithm>
#include <iterator>

#include "downloader/codes.hpp"
#include "downloader/ytdlp_options.hpp"
#include "platform/atomic_file.hpp"
#include "platform/platform.hpp"
#include "util/paths.hpp"

namespace vidlark::downloader {
namespace {

namespace fs = std::filesystem;

// Readable by the user alone, in the user's own temporary folder.
constexpr unsigned kPrivateFileMode = 0600;

Result<fs::path> private_copy(std::string_view content) {
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec);
  if (ec) {
    return fail("无法复制 Cookie 文件：" + os_error_message(ec), codes::kCookieCopyFailed,
                {{"reason", os_error_message(ec)}});
  }
  const fs::path copy = folder / ("vidlark-cookies-" + platform::random_uuid_v4() + ".txt");
  if (auto written = platform::write_file_atomically(copy, content, kPrivateFileMode); !written)
    return fail("无法复制 Cookie 文件：" + written.error().message(), codes::kCookieCopyFailed,
                {{"reason", written.error().message()}});
  return copy;
}

}  // namespace

Result<RunAccess> RunAccess::prepare(const storage::YtdlpSettings& settings) {
  RunAccess access;
  if (settings.cookies.source == storage::CookieSource::File) {
    const std::string& source = settings.cookies.file;
    auto content = platform::read_file(path_from_utf8(source));
    if (!content) {
      return fail("无法读取 Cookie 文件 " + source + "：" + content.error().message(),
                  codes::kCookieFileUnreadable,
                  {{"file", source}, {"reason", content.error().message()}});
    }
    access.redactor_.add_cookies_file(*content);
    auto copy = private_copy(*content);
    if (!copy) return std::unexpected(copy.error());
    access.cookies_copy_ = std::move(*copy);
  }
  const std::string credentials = storage::proxy_credentials(settings.proxy);
  access.redactor_.add_secret(credentials);
  if (const auto colon = credentials.find(':'); colon != std::string::npos)
    access.redactor_.add_secret(credentials.substr(colon + 1));
  // Every line yt-dlp prints is read as UTF-8; on Windows it would otherwise write in the
  // system's code page.
  access.arguments_ = {"--encoding", "utf-8"};
  std::ranges::move(
      access_arguments(cookie_argument(settings.cookies, access.cookies_copy_), settings.proxy),
      std::back_inserter(access.arguments_));
  return access;
}

RunAccess::RunAccess(RunAccess&& other) noexcept
    : arguments_(std::move(other.arguments_)),
      redactor_(std::move(other.redactor_)),
      cookies_copy_(std::exchange(other.cookies_copy_, {})) {}

RunAccess::~RunAccess() {
  if (cookies_copy_.empty()) return;
  std::error_code ignored;
  fs::remove(cookies_copy_, ignored);
}

}  // namespace vidlark::downloader

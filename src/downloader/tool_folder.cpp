#include "downloader/tool_folder.hpp"

#include <system_error>

#include "storage/store.hpp"

namespace vidlark::downloader {

Result<std::filesystem::path> tool_path(std::string_view file_name) {
  auto app_dir = storage::get_app_dir();
  if (!app_dir) return std::unexpected(app_dir.error());
  const auto bin = *app_dir / "bin";
  std::error_code ec;
  std::filesystem::create_directories(bin, ec);
  if (ec) return fail_os(ec);
  return bin / file_name;
}

}  // namespace vidlark::downloader

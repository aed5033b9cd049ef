#include "platform/atomic_file.hpp"

namespace vidlark::platform {

Status write_file_atomically(const std::filesystem::path& target, std::string_view content,
                             unsigned mode) {
  auto file = AtomicFile::create(target, mode);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(content); !written) return written;
  return file->commit();
}

}  // namespace vidlark::platform

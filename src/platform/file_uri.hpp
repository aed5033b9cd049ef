#pragma once

#include <filesystem>
#include <string>

namespace vidlark::platform {

// "file://" + the absolute path, percent-encoded byte by byte except for unreserved
// characters and "/": a handler then sees one argument that cannot read as an option.
std::string file_uri(const std::filesystem::path& absolute_path);

}  // namespace vidlark::platform

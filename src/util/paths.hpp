#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vidlark {

// Paths travel through JSON, settings and command lines as UTF-8 text. A std::string
// handed to std::filesystem::path is taken in the system's narrow encoding, which on
// Windows is not UTF-8, so every crossing between the two goes through these.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace vidlark

#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vidlark::platform {

// Marks sixteen random bytes as a version-4 UUID and writes them in the 36-character
// lower-case form; both systems' random sources end here.
std::string uuid_v4_text(std::array<uint8_t, 16> bytes);

}  // namespace vidlark::platform

#include <windows.h>
// The other Windows headers need windows.h before them.
#include <bcrypt.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/platform.hpp"

namespace vidlark::platform {

std::string random_uuid_v4() {
  std::array<uint8_t, 16> bytes{};
  // The system's preferred generator does not fail on a working system; a failure is fatal.
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw std::runtime_error("the system's random source failed");
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace vidlark::platform

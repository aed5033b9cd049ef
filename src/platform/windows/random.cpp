#include <windows.h>
// The other Windows headers need windows.h before them.
#include <bcrypt.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "platform/platform.hpp"
#include "platform/uuid_text.hpp"

namespace vidlark::platform {

std::string random_uuid_v4() {
  std::array<uint8_t, 16> bytes{};
  // The system's preferred generator does not fail on a working system; a failure is fatal.
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw std::runtime_error("the system's random source failed");
  return uuid_v4_text(bytes);
}

}  // namespace vidlark::platform

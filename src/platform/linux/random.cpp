#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "platform/platform.hpp"
#include "platform/uuid_text.hpp"

namespace vidlark::platform {

std::string random_uuid_v4() {
  std::array<uint8_t, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    // The kernel's random source does not fail once booted; a failure here is fatal.
    if (n < 0) throw std::runtime_error(os_error_message(errno));
    filled += static_cast<size_t>(n);
  }
  return uuid_v4_text(bytes);
}

}  // namespace vidlark::platform

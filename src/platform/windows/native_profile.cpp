#include "platform/profile.hpp"

namespace vidlark::platform {

const ToolProfile& native_profile() {
  return windows_profile();
}

}  // namespace vidlark::platform

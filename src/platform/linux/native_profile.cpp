#include "platform/profile.hpp"

namespace vidlark::platform {

const ToolProfile& native_profile() {
  return linux_profile();
}

}  // namespace vidlark::platform

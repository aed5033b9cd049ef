// The bytes a page posts to the shell, read as one invocation, and the "shell:" commands
// decoded from what it carries.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/bridge.hpp"

using namespace vidlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  auto invocation = bridge::parse_invocation(message);
  if (!invocation) {
    (void)bridge::answer_envelope(invocation.error().id,
                                  std::unexpected(invocation.error().message));
    return 0;
  }
  if (bridge::is_shell_command(invocation->command)) {
    (void)bridge::decode_shell_command(invocation->command, invocation->args);
  }
  (void)bridge::answer_envelope(invocation->id, Json(invocation->command));
  return 0;
}

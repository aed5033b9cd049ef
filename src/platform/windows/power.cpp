#include "platform/power.hpp"

#include <windows.h>
// powrprof.h needs windows.h before it.
#include <powrprof.h>

#include "platform/windows/execution_state.hpp"

namespace vidlark::platform {
namespace {

std::unexpected<Error> last_failure() {
  return fail_os(static_cast<int>(GetLastError()));
}

// Both sleep and shut-down need the privilege, which a user's token holds but leaves off.
Status enable_shutdown_privilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return last_failure();
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
    auto failed = last_failure();
    CloseHandle(token);
    return failed;
  }
  AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  // Succeeds also when it could not grant the privilege, saying so in the last error.
  const DWORD code = GetLastError();
  CloseHandle(token);
  if (code != ERROR_SUCCESS) return fail_os(static_cast<int>(code));
  return {};
}

}  // namespace

Status suspend_system(const std::string&) {
  if (auto enabled = enable_shutdown_privilege(); !enabled) return enabled;
  // Sleep, not hibernation; wake-up events stay allowed.
  if (!SetSuspendState(FALSE, FALSE, FALSE)) return last_failure();
  return {};
}

Status power_off_system(const std::string&) {
  if (auto enabled = enable_shutdown_privilege(); !enabled) return enabled;
  // Other programs are asked, not forced, so that unsaved work elsewhere can hold it up.
  const DWORD code = InitiateShutdownW(
      nullptr, nullptr, 0, SHUTDOWN_POWEROFF,
      SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_MINOR_OTHER | SHTDN_REASON_FLAG_PLANNED);
  if (code != ERROR_SUCCESS) return fail_os(static_cast<int>(code));
  return {};
}

AwakeSteps execution_state_steps(SetExecutionState set_state) {
  return {
      .take = [set_state]() -> Status {
        if (set_state(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) return last_failure();
        return {};
      },
      .release = [set_state] { set_state(ES_CONTINUOUS); },
  };
}

AwakeSteps system_awake_steps(const std::string&, const std::string&) {
  return execution_state_steps(SetThreadExecutionState);
}

}  // namespace vidlark::platform

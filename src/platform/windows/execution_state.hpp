#pragma once

#include <windows.h>

#include <functional>

#include "platform/power.hpp"

namespace vidlark::platform {

// SetThreadExecutionState, or a stand-in that records the calls.
using SetExecutionState = std::function<EXECUTION_STATE(EXECUTION_STATE)>;

// Keeping Windows awake through `set_state`: the state is the calling thread's, which is
// why a SleepInhibitor calls both steps on its own thread.
AwakeSteps execution_state_steps(SetExecutionState set_state);

}  // namespace vidlark::platform

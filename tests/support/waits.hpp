#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace vidlark::testing {

// How long a case waits for something that should happen at once. It never passes in a
// working run; it only bounds how long a broken one takes to fail.
inline constexpr std::chrono::milliseconds kGenerousBound = std::chrono::seconds(30);

// Polls `done` until it holds or `bound` has passed, and answers its last value.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds bound = kGenerousBound);

// The process id that a child wrote to `file` as a decimal line, or none while the file is
// missing or holds anything else (a child ended before it finished writing).
std::optional<long> read_pid(const std::filesystem::path& file);

// For a case whose child must write `pid_file` before its timeout ends it: calls
// `attempt(timeout)` with timeouts that grow fourfold from `first` until the child got that
// far, and answers the process id it wrote (none after the last try). A slow system (Wine,
// a loaded machine) can need longer than the first timeout just to start the child.
std::optional<long> pid_written_before_timeout(
    const std::filesystem::path& pid_file, std::chrono::milliseconds first,
    const std::function<void(std::chrono::milliseconds timeout)>& attempt);

}  // namespace vidlark::testing

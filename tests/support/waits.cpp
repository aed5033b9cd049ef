#include "support/waits.hpp"

#include <charconv>
#include <string>
#include <thread>

#include "support/temp_profile.hpp"

namespace vidlark::testing {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::optional<long> read_pid(const std::filesystem::path& file) {
  const std::string text = read_text(file);
  if (text.size() < 2 || text.back() != '\n') return std::nullopt;
  long pid = 0;
  const char* end = text.data() + text.size() - 1;
  const auto [stop, error] = std::from_chars(text.data(), end, pid);
  if (error != std::errc() || stop != end || pid <= 0) return std::nullopt;
  return pid;
}

std::optional<long> pid_written_before_timeout(
    const std::filesystem::path& pid_file, std::chrono::milliseconds first,
    const std::function<void(std::chrono::milliseconds timeout)>& attempt) {
  auto timeout = first;
  for (int tries = 0; tries < 4; ++tries, timeout *= 4) {
    std::error_code ignored;
    std::filesystem::remove(pid_file, ignored);
    attempt(timeout);
    if (auto pid = read_pid(pid_file)) return pid;
  }
  return std::nullopt;
}

}  // namespace vidlark::testing

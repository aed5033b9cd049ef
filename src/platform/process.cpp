#include "platform/process.hpp"

#include "platform/line_splitter.hpp"

namespace vidlark::platform {
namespace {

void append_capped(std::string& kept, std::string_view data, size_t max_bytes) {
  if (kept.size() >= max_bytes) return;
  kept.append(data.substr(0, max_bytes - kept.size()));
}

}  // namespace

Result<CapturedOutput> run_captured(const CommandLine& command, const CaptureLimits& limits) {
  auto child = Child::spawn(command);
  if (!child) return std::unexpected(child.error());
  ReadBounds bounds;
  if (limits.timeout) bounds.deadline = std::chrono::steady_clock::now() + *limits.timeout;
  CapturedOutput captured;
  const ReadEnd end = child->read_output(
      [&](Stream stream, std::string_view data) {
        append_capped(stream == Stream::Out ? captured.out : captured.err, data, limits.max_bytes);
      },
      bounds);
  if (bounds.deadline) {
    // A child can close its pipes and go on running: the bound covers its exit too.
    if (!child->wait_until(*bounds.deadline)) {
      child->kill();
      (void)child->wait();
      return std::unexpected(
          Error(limits.timeout_message, limits.timeout_code, limits.timeout_params));
    }
    // It ended in time, but what it started still held the pipes at the deadline.
    if (end == ReadEnd::TimedOut) child->kill();
  }
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  captured.status = *status;
  return captured;
}

ReadEnd read_lines(Child& child, const std::function<void(Stream, std::string_view)>& on_line,
                   LineReaderLimits limits) {
  detail::LineSplitter out(Stream::Out, limits.max_line_bytes, on_line);
  detail::LineSplitter err(Stream::Err, limits.max_line_bytes, on_line);
  const ReadEnd end = child.read_output(
      [&](Stream stream, std::string_view data) { (stream == Stream::Out ? out : err).feed(data); },
      {.deadline = std::nullopt, .exit_grace = limits.exit_grace});
  out.finish();
  err.finish();
  return end;
}

}  // namespace vidlark::platform

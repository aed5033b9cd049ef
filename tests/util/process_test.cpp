#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidlark::platform {
namespace {

CommandLine sh(std::string script) {
  return {"/bin/sh", {"-c", std::move(script)}};
}

TEST(Process, CapturesBothStreamsAndTheExitCode) {
  const auto result = run_captured(sh("printf out; printf err >&2; exit 3"));
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->out, "out");
  EXPECT_EQ(result->err, "err");
  EXPECT_EQ(result->status.code, 3);
}

TEST(Process, StandardInputIsTheNullDevice) {
  const auto result = run_captured({"/bin/cat", {}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "");
  EXPECT_TRUE(result->status.success());
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
  const auto result = run_captured({"/bin/echo", {"-n", "a b", "$HOME", "; rm -rf /"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "a b $HOME ; rm -rf /");
}

TEST(Process, SpawnFailuresCarryTheSystemMessage) {
  const auto missing = run_captured({"/nonexistent/tool", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
  const auto folder = run_captured({"/tmp", {}});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "Permission denied (os error 13)");
}

TEST(Process, AChildPastItsTimeoutIsKilled) {
  const auto result = run_captured(sh("sleep 30"), std::chrono::milliseconds(200), "too slow");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "too slow");
}

TEST(Process, ASignalLeavesNoExitCode) {
  const auto result = run_captured(sh("kill -9 $$"));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->status.code);
}

struct Line {
  Stream stream;
  std::string text;
  bool operator==(const Line&) const = default;
};

std::vector<Line> lines_of(const std::string& script, LineReaderLimits limits = {}) {
  auto child = Child::spawn(sh(script));
  EXPECT_TRUE(child);
  std::vector<Line> lines;
  read_lines(
      *child,
      [&](Stream s, std::string_view text) {
        lines.push_back({s, std::string(text)});
      },
      limits);
  EXPECT_TRUE(child->wait());
  return lines;
}

TEST(LineReader, SplitsLinesPerStreamAndKeepsALastUnterminatedLine) {
  const auto lines = lines_of("printf 'a\\r\\nb\\n\\nc'; printf 'e1\\n' >&2; printf 'e2' >&2");
  const std::vector<Line> out_lines = {
      {Stream::Out, "a"}, {Stream::Out, "b"}, {Stream::Out, ""}, {Stream::Out, "c"}};
  std::vector<Line> outs, errs;
  for (const auto& l : lines) (l.stream == Stream::Out ? outs : errs).push_back(l);
  EXPECT_EQ(outs, out_lines);
  EXPECT_EQ(errs, (std::vector<Line>{{Stream::Err, "e1"}, {Stream::Err, "e2"}}));
}

TEST(LineReader, CutsOverlongLinesAndDropsTheirRest) {
  const auto lines = lines_of("printf '%0100d\\nshort\\n' 0", LineReaderLimits{10});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, std::string(10, '0'));
  EXPECT_EQ(lines[1].text, "short");
}

TEST(LineReader, AFullStandardErrorNeverBlocksStandardOutput) {
  // 100,000 lines on stderr before the first stdout line: a reader that drained one pipe
  // after the other would deadlock here.
  const auto lines =
      lines_of("i=0; while [ $i -lt 100000 ]; do echo e; i=$((i+1)); done >&2; echo done");
  size_t errors = 0;
  std::vector<Line> outs;
  for (const auto& l : lines) l.stream == Stream::Err ? void(++errors) : outs.push_back(l);
  EXPECT_EQ(errors, 100000u);
  EXPECT_EQ(outs, (std::vector<Line>{{Stream::Out, "done"}}));
}

}  // namespace
}  // namespace vidlark::platform

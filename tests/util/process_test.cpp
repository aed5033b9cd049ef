#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_profile.hpp"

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

CaptureLimits limited(std::optional<std::chrono::milliseconds> timeout,
                      size_t max_bytes = SIZE_MAX) {
  return {.timeout = timeout, .timeout_message = "too slow", .max_bytes = max_bytes};
}

// True once `pid` is gone or only a zombie waiting for whoever reaps orphans here.
bool has_died(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto state = text.rfind(')');
    if (text.empty() || (state != std::string::npos && text.substr(state + 2, 1) == "Z"))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(Process, EveryBoundedRunEndsAtItsTimeout) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"sleeps", "sleep 30"},
      {"closes its pipes and sleeps", "exec >&- 2>&-; sleep 30"},
      {"prints without end", "yes"},
      {"ignores the polite signals", "trap '' TERM INT HUP; sleep 30"},
  };
  for (const auto& c : cases) {
    const auto result = run_captured(sh(c.script), limited(std::chrono::milliseconds(300), 4096));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), "too slow") << c.name;
  }
}

TEST(Process, ATimeoutKillsWhatTheChildStarted) {
  testing::TempProfile scratch;
  const auto pid_file = scratch.root() / "grandchild";
  const auto result =
      run_captured(sh("sleep 30 & echo $! > '" + pid_file.string() + "'; exec sleep 30"),
                   limited(std::chrono::milliseconds(300)));
  ASSERT_FALSE(result);
  const pid_t grandchild = std::stoi(testing::read_text(pid_file));
  EXPECT_TRUE(has_died(grandchild));
}

TEST(Process, AChildThatExitsWhileItsHelperHoldsThePipesAnswersItsExitCode) {
  // Without a timeout, and with one that the helper outlives.
  testing::TempProfile scratch;
  const auto pid_file = scratch.root() / "helper";
  for (const auto timeout : {std::optional<std::chrono::milliseconds>{},
                             std::optional<std::chrono::milliseconds>(std::chrono::minutes(1))}) {
    const auto result =
        run_captured(sh("sleep 600 & echo $! > '" + pid_file.string() + "'; echo done; exit 4"),
                     limited(timeout));
    const pid_t helper = std::stoi(testing::read_text(pid_file));
    EXPECT_EQ(::kill(helper, 0), 0);  // answered while the helper still ran
    ::kill(helper, SIGKILL);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->out, "done\n");
    EXPECT_EQ(result->status.code, 4);
  }
}

TEST(Process, OnlyTheFirstBytesOfEachStreamAreKeptAndTheRestIsDrained) {
  const auto result =
      run_captured(sh("head -c 1000000 /dev/zero | tr '\\0' o; printf 0123456789 >&2; echo end"),
                   limited(std::nullopt, 8));
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->out, "oooooooo");
  EXPECT_EQ(result->err, "01234567");
  EXPECT_TRUE(result->status.success());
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

std::vector<Line> lines_of(const std::string& script, LineReaderLimits limits = {},
                           ReadEnd expected_end = ReadEnd::Closed) {
  auto child = Child::spawn(sh(script));
  EXPECT_TRUE(child);
  std::vector<Line> lines;
  const ReadEnd end = read_lines(
      *child,
      [&](Stream s, std::string_view text) {
        lines.push_back({s, std::string(text)});
      },
      limits);
  EXPECT_EQ(end, expected_end);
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
  const auto lines =
      lines_of("printf '%0100d\\nshort\\n' 0", {.max_line_bytes = 10, .exit_grace = kExitGrace});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, std::string(10, '0'));
  EXPECT_EQ(lines[1].text, "short");
}

TEST(LineReader, StopsAfterTheGraceWhenAHelperOfTheExitedChildHoldsThePipes) {
  const auto lines =
      lines_of("sleep 30 & printf 'one\\ntwo'",
               {.max_line_bytes = 1 << 20, .exit_grace = std::chrono::milliseconds(100)},
               ReadEnd::Abandoned);
  EXPECT_EQ(lines, (std::vector<Line>{{Stream::Out, "one"}, {Stream::Out, "two"}}));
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

#include "platform/process.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "support/per_system.hpp"
#include "support/temp_profile.hpp"
#include "support/waits.hpp"
#include "util/error.hpp"
#include "util/paths.hpp"

namespace vidlark::platform {
namespace {

// The stand-in child (tests/support/test_child.cpp) runs its arguments as steps.
CommandLine child(std::vector<std::string> steps) {
  return {TEST_CHILD, std::move(steps)};
}

CaptureLimits limited(std::optional<std::chrono::milliseconds> timeout,
                      size_t max_bytes = SIZE_MAX) {
  return {.timeout = timeout, .timeout_message = "too slow", .max_bytes = max_bytes};
}

TEST(Process, CapturesBothStreamsAndTheExitCode) {
  const auto result = run_captured(child({"out", "out", "err", "err", "exit", "3"}));
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->out, "out");
  EXPECT_EQ(result->err, "err");
  EXPECT_EQ(result->status.code, 3);
}

TEST(Process, StandardInputIsTheNullDevice) {
  const auto result = run_captured(child({"stdin"}));
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->out, "");
  EXPECT_TRUE(result->status.success());
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
  const std::vector<std::string> args = {"a b",    "$HOME",      "; rm -rf /",
                                         "",       "say \"hi\"", "C:\\dir with space\\",
                                         "中文 ü", "tab\there"};
  std::vector<std::string> steps = {"args"};
  steps.insert(steps.end(), args.begin(), args.end());
  const auto result = run_captured(child(steps));
  ASSERT_TRUE(result) << result.error().message();
  std::string expected;
  for (const auto& arg : args) expected += std::to_string(arg.size()) + ":" + arg;
  EXPECT_EQ(result->out, expected);
}

// Each system has its own words and numbers for these failures.
TEST(Process, SpawnFailuresCarryTheSystemsOwnMessageAndNumber) {
  const auto missing =
      run_captured({std::filesystem::path(TEST_CHILD).parent_path() / "missing-tool", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), os_error_message(2));  // no such file, on both
  const auto folder = run_captured({std::filesystem::path(TEST_CHILD).parent_path(), {}});
  ASSERT_FALSE(folder);
#ifdef _WIN32
  // Windows answers ERROR_ACCESS_DENIED; Wine answers ERROR_INVALID_HANDLE.
  EXPECT_TRUE(folder.error().message() == os_error_message(5) ||
              folder.error().message() == os_error_message(6))
      << folder.error().message();
#else
  EXPECT_EQ(folder.error().message(), "Permission denied (os error 13)");
#endif
}

TEST(Process, AChildPastItsTimeoutIsKilled) {
  const auto started = std::chrono::steady_clock::now();
  const auto result =
      run_captured(child({"sleep", "30000"}), limited(std::chrono::milliseconds(200)));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "too slow");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(Process, ATimeoutEndsWhatTheChildStartedToo) {
  testing::TempProfile scratch;
  const auto pid_file = scratch.root() / "helper";
  const auto helper = testing::pid_written_before_timeout(
      pid_file, std::chrono::milliseconds(500), [&](std::chrono::milliseconds timeout) {
        const auto result = run_captured(
            child({"helper", "30000", path_to_utf8(pid_file), "sleep", "30000"}), limited(timeout));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "too slow");
      });
  ASSERT_TRUE(helper) << "the child never got to start its helper";
  EXPECT_TRUE(testing::process_ends_soon(*helper));
}

// A Linux child ended by a signal has no exit code; a Windows one ended by
// TerminateProcess has the code it was given.
TEST(Process, AKilledChildHasNoExitCodeOnLinuxAndTheTerminationCodeOnWindows) {
  auto running = Child::spawn(child({"sleep", "30000"}));
  ASSERT_TRUE(running) << running.error().message();
  running->kill();
  const auto status = running->wait();
  ASSERT_TRUE(status) << status.error().message();
#ifdef _WIN32
  EXPECT_EQ(status->code, 1);
#else
  EXPECT_FALSE(status->code);
#endif
  EXPECT_FALSE(status->success());
}

TEST(Process, OnlyTheFirstBytesOfEachStreamAreKeptAndTheRestIsDrained) {
  const auto result =
      run_captured(child({"fill", "out", "1000000", "o", "err", "0123456789", "out", "end\n"}),
                   limited(std::nullopt, 8));
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->out, "oooooooo");
  EXPECT_EQ(result->err, "01234567");
  EXPECT_TRUE(result->status.success());
}

struct Line {
  Stream stream;
  std::string text;
  bool operator==(const Line&) const = default;
};

std::vector<Line> lines_of(const CommandLine& command, LineReaderLimits limits = {},
                           ReadEnd expected_end = ReadEnd::Closed) {
  auto running = Child::spawn(command);
  EXPECT_TRUE(running);
  if (!running) return {};
  std::vector<Line> lines;
  const ReadEnd end = read_lines(
      *running,
      [&](Stream s, std::string_view text) {
        lines.push_back({s, std::string(text)});
      },
      limits);
  EXPECT_EQ(end, expected_end);
  EXPECT_TRUE(running->wait());
  return lines;
}

TEST(LineReader, SplitsLinesPerStreamAndKeepsALastUnterminatedLine) {
  const auto lines = lines_of(child({"out", "a\r\nb\n\nc", "err", "e1\n", "err", "e2"}));
  const std::vector<Line> out_lines = {
      {Stream::Out, "a"}, {Stream::Out, "b"}, {Stream::Out, ""}, {Stream::Out, "c"}};
  std::vector<Line> outs, errs;
  for (const auto& l : lines) (l.stream == Stream::Out ? outs : errs).push_back(l);
  EXPECT_EQ(outs, out_lines);
  EXPECT_EQ(errs, (std::vector<Line>{{Stream::Err, "e1"}, {Stream::Err, "e2"}}));
}

TEST(LineReader, CutsOverlongLinesAndDropsTheirRest) {
  const auto lines = lines_of(child({"fill", "out", "100", "0", "out", "\nshort\n"}),
                              {.max_line_bytes = 10, .exit_grace = kExitGrace});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, std::string(10, '0'));
  EXPECT_EQ(lines[1].text, "short");
}

TEST(LineReader, AFullStandardErrorNeverBlocksStandardOutput) {
  // 100,000 lines on stderr before the first stdout line: a reader that drained one pipe
  // after the other would deadlock here.
  const auto lines = lines_of(child({"lines", "err", "100000", "out", "done\n"}));
  size_t errors = 0;
  std::vector<Line> outs;
  for (const auto& l : lines) l.stream == Stream::Err ? void(++errors) : outs.push_back(l);
  EXPECT_EQ(errors, 100000u);
  EXPECT_EQ(outs, (std::vector<Line>{{Stream::Out, "done"}}));
}

TEST(LineReader, AHelperOfTheExitedStandInEndsTheReadAfterTheGrace) {
  testing::TempProfile scratch;
  const auto started = std::chrono::steady_clock::now();
  const auto lines = lines_of(
      child({"helper", "5000", path_to_utf8(scratch.root() / "helper"), "out", "one\ntwo"}),
      {.max_line_bytes = 1 << 20, .exit_grace = std::chrono::milliseconds(100)},
      ReadEnd::Abandoned);
  EXPECT_EQ(lines, (std::vector<Line>{{Stream::Out, "one"}, {Stream::Out, "two"}}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(LineReader, AMegabyteLineArrivesWhole) {
  const auto lines = lines_of(child({"fill", "out", "1048576", "x", "out", "\n"}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.size(), 1048576u);
}

#ifndef _WIN32
// Helpers that a child leaves behind are started by a shell here; on Windows these cases
// wait for a stand-in that can start one.
CommandLine sh(std::string script) {
  return {"/bin/sh", {"-c", std::move(script)}};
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
  const auto grandchild = testing::pid_written_before_timeout(
      pid_file, std::chrono::milliseconds(300), [&](std::chrono::milliseconds timeout) {
        const auto result =
            run_captured(sh("sleep 30 & echo $! > '" + pid_file.string() + "'; exec sleep 30"),
                         limited(timeout));
        ASSERT_FALSE(result);
      });
  ASSERT_TRUE(grandchild) << "the shell never got to start its background job";
  EXPECT_TRUE(testing::process_ends_soon(*grandchild));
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
    const auto helper = testing::read_pid(pid_file);
    ASSERT_TRUE(helper);
    EXPECT_EQ(::kill(static_cast<pid_t>(*helper), 0), 0);  // answered while the helper still ran
    ::kill(static_cast<pid_t>(*helper), SIGKILL);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->out, "done\n");
    EXPECT_EQ(result->status.code, 4);
  }
}

TEST(LineReader, StopsAfterTheGraceWhenAHelperOfTheExitedChildHoldsThePipes) {
  const auto lines =
      lines_of(sh("sleep 30 & printf 'one\\ntwo'"),
               {.max_line_bytes = 1 << 20, .exit_grace = std::chrono::milliseconds(100)},
               ReadEnd::Abandoned);
  EXPECT_EQ(lines, (std::vector<Line>{{Stream::Out, "one"}, {Stream::Out, "two"}}));
}

#endif

}  // namespace
}  // namespace vidlark::platform

namespace vidlark::platform {
namespace {

// What the tool starts holds the lock too: a helper that outlives it still keeps a second
// spawn on the same lock file from starting anything.
TEST(Process, ALockFileIsHeldWhileTheChildOrAnythingItStartedRuns) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows child does not hold a lock file yet";
#else
  testing::TempProfile scratch;
  const auto lock = scratch.root() / "job.lock";
  const auto helper_file = scratch.root() / "helper";
  const auto ran = scratch.root() / "ran";
  auto first = Child::spawn({TEST_CHILD, {"helper", "30000", path_to_utf8(helper_file)}, lock});
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->wait());  // the tool has ended; its helper runs on
  std::optional<long> helper;
  ASSERT_TRUE(
      testing::eventually([&] { return (helper = testing::read_pid(helper_file)).has_value(); }));

  auto refused = Child::spawn({TEST_CHILD, {"pid-file", path_to_utf8(ran)}, lock});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), kLockHeldMessage);
  EXPECT_FALSE(std::filesystem::exists(ran));

  testing::end_process(*helper);
  ASSERT_TRUE(testing::process_ends_soon(*helper));
  std::optional<Result<Child> > second;
  // The helper's end releases the lock as soon as the system has closed its descriptors.
  ASSERT_TRUE(testing::eventually([&] {
    second = Child::spawn({TEST_CHILD, {"pid-file", path_to_utf8(ran)}, lock});
    return second->has_value();
  }));
  ASSERT_TRUE((*second)->wait());
  EXPECT_TRUE(testing::read_pid(ran));
#endif
}

}  // namespace
}  // namespace vidlark::platform

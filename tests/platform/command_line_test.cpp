#include "platform/command_line.hpp"

#include <gtest/gtest.h>

#include "command_line_cases.hpp"

namespace vidlark::platform {
namespace {

TEST(WindowsCommandLine, QuotesEachArgumentByTheSystemsRules) {
  for (const auto& c : testing::command_line_cases()) {
    EXPECT_EQ(windows_command_line("p", c.args), "\"p\"" + c.line) << c.name;
  }
}

TEST(WindowsCommandLine, TheProgramIsAlwaysQuoted) {
  EXPECT_EQ(windows_command_line(R"(C:\Program Files\yt-dlp.exe)", {}),
            R"("C:\Program Files\yt-dlp.exe")");
}

}  // namespace
}  // namespace vidlark::platform

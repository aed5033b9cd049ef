#include "helper_tools/tool_errors.hpp"

#include <gtest/gtest.h>

#include "support/declared_codes.hpp"

namespace vidlark::helper_tools {
namespace {

using namespace std::chrono_literals;

// A code sent but not declared reaches the pages as an unknown one; a declared code nothing
// sends is a sentence no one reads.
TEST(ToolErrorCodes, TheDeclaredCodesAreTheOnesTheToolsSend) {
  const auto declared = testing::declared_codes("tools.");
  ASSERT_FALSE(declared.empty());
  EXPECT_EQ(declared, (testing::CodeParams(tool_error_codes().begin(), tool_error_codes().end())));
}

TEST(ToolErrorCodes, ATimeLimitIsGivenInSeconds) {
  const std::pair<std::chrono::milliseconds, const char*> cases[] = {
      {5min, "300"}, {30s, "30"}, {300ms, "0.3"}, {1250ms, "1.25"}, {5ms, "0.005"}, {0ms, "0"}};
  for (const auto& [limit, text] : cases) EXPECT_EQ(seconds_param(limit), text) << text;
}

}  // namespace
}  // namespace vidlark::helper_tools

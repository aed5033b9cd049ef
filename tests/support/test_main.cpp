// The entry point of every test program. The whole run gets a throw-away profile of its own
// (on Linux: HOME and the XDG base folders; on Windows: the known folders), so a case that
// reaches the user's folders without a TempProfile of its own (and anything it starts: a
// web view, a display, a shell) writes into that profile, never into the user's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/arguments.hpp"
#include "support/temp_profile.hpp"

int main(int argc, char** argv) {
  // The flags as UTF-8 on every system, not in Windows' ANSI code page.
  std::vector<std::string> args = vidlark::platform::program_arguments(argc, argv);
  std::vector<char*> flags = {argc > 0 ? argv[0] : nullptr};
  for (auto& arg : args) flags.push_back(arg.data());
  int count = static_cast<int>(flags.size());
  ::testing::InitGoogleTest(&count, flags.data());
  const vidlark::testing::TempProfile own_profile;
  return RUN_ALL_TESTS();
}

// The entry point of every test program. The whole run gets a throw-away profile of its own
// (on Linux: HOME and the XDG base folders; on Windows: the known folders), so a case that
// reaches the user's folders without a TempProfile of its own (and anything it starts: a
// web view, a display, a shell) writes into that profile, never into the user's.
#include <gtest/gtest.h>

#include "support/temp_profile.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const vidlark::testing::TempProfile own_profile;
  return RUN_ALL_TESTS();
}

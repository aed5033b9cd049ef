// Sleep, power-off and the sleep inhibitor against a stand-in login manager on a bus of the
// test's own.

#include "platform/power.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/login_manager.hpp"
#include "support/waits.hpp"

namespace vidlark::platform {
namespace {

using Call = testing::StandInLoginManager::Call;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(SleepInhibitor, TakesTheLoginManagersBlockWhileHeldAndClosesItOnRelease) {
  testing::StandInLoginManager login;
  SleepInhibitor inhibitor(system_awake_steps(login.address(), "正在下载视频"), {});
  inhibitor.hold(true);
  inhibitor.settle();
  EXPECT_THAT(login.calls(),
              ElementsAre(Call{"Inhibit", {"sleep", "Vidlark", "正在下载视频", "block"}}));
  EXPECT_TRUE(login.inhibitor_held(0));

  inhibitor.hold(true);  // held already: nothing more is asked
  inhibitor.hold(false);
  inhibitor.settle();
  EXPECT_TRUE(testing::eventually([&] { return !login.inhibitor_held(0); }));
  EXPECT_EQ(login.calls().size(), 1u);

  inhibitor.hold(true);  // a second busy spell takes a new one
  inhibitor.settle();
  EXPECT_EQ(login.calls().size(), 2u);
  EXPECT_TRUE(login.inhibitor_held(1));
}

TEST(SleepInhibitor, GoingAwayReleasesWhatItHolds) {
  testing::StandInLoginManager login;
  {
    SleepInhibitor inhibitor(system_awake_steps(login.address(), "r"), {});
    inhibitor.hold(true);
    inhibitor.settle();
    ASSERT_TRUE(login.inhibitor_held(0));
  }
  EXPECT_TRUE(testing::eventually([&] { return !login.inhibitor_held(0); }));
}

TEST(SleepInhibitor, ARefusalIsReportedWithTheReasonAndTriedAgainNextTime) {
  testing::StandInLoginManager login;
  login.refuse("Inhibit", "org.freedesktop.DBus.Error.AccessDenied", "not allowed here");
  std::vector<std::string> reasons;
  SleepInhibitor inhibitor(system_awake_steps(login.address(), "r"),
                           [&](const Error& error) { reasons.push_back(error.message()); });
  inhibitor.hold(true);
  inhibitor.settle();
  inhibitor.hold(false);
  inhibitor.hold(true);
  inhibitor.settle();
  EXPECT_THAT(reasons, ElementsAre("not allowed here", "not allowed here"));
  EXPECT_EQ(login.calls().size(), 2u);
}

TEST(PowerActions, AskTheLoginManagerWithoutInteraction) {
  testing::StandInLoginManager login;
  ASSERT_TRUE(suspend_system(login.address()));
  ASSERT_TRUE(power_off_system(login.address()));
  EXPECT_THAT(login.calls(), ElementsAre(Call{"Suspend", {"false"}}, Call{"PowerOff", {"false"}}));
}

TEST(PowerActions, FailWithTheReasonInWords) {
  testing::StandInLoginManager login;
  login.refuse("PowerOff", "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
               "Interactive authentication required.");
  const auto refused = power_off_system(login.address());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Interactive authentication required.");

  const auto unreachable = suspend_system("unix:path=/nonexistent/vidlark-test-bus");
  ASSERT_FALSE(unreachable);
  EXPECT_THAT(unreachable.error().message(), HasSubstr("connect"));
}

}  // namespace
}  // namespace vidlark::platform

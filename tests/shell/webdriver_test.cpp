// WebKitWebDriver drives the application's automation variant (the same entry point, built to
// accept "--automation").

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "probe_session.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::testing {
namespace {

int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

TEST(WebDriver, DrivesBothWindowsOfTheApplication) {
  TempProfile profile;
  const int port = free_port();
  ProbeSession display({"WebKitWebDriver", "--port=" + std::to_string(port)}, {});
  httplib::Client driver("127.0.0.1", port);
  driver.set_read_timeout(60);
  ASSERT_TRUE(display.wait_x([&] { return static_cast<bool>(driver.Get("/status")); }));

  const Json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"webkitgtk:browserOptions", {{"binary", VIDLARK_APP}, {"args", {"--automation"}}}}}}}}};
  auto created = driver.Post("/session", write_compact_json(capabilities), "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200) << created->body;
  const Json session = Json::parse(created->body)["value"];
  EXPECT_EQ(session["capabilities"]["browserName"], "Vidlark");
  const std::string base = "/session/" + session["sessionId"].get<std::string>();

  auto handles = driver.Get(base + "/window/handles");
  EXPECT_EQ(Json::parse(handles->body)["value"].size(), 2u);
  const Json script = {
      {"script", "window.__VIDLARK__.invoke('x').catch((e) => arguments[0](e.message))"},
      {"args", Json::array()}};
  auto answered =
      driver.Post(base + "/execute/async", write_compact_json(script), "application/json");
  ASSERT_TRUE(answered);
  EXPECT_EQ(Json::parse(answered->body)["value"], "Command x not found");
}

}  // namespace
}  // namespace vidlark::testing

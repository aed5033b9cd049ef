#include "http/http.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/https_server.hpp"
#include "support/per_system.hpp"

namespace vidlark {
namespace {

using testing::TestServer;

http::Client trusting(const TestServer& server, http::ClientSettings settings = {}) {
  settings.ca_file = server.ca_file().string();
  return http::Client(settings);
}

TEST(StatusText, StandardPhraseOrUnknownMarker) {
  const std::pair<int, const char*> cases[] = {
      {404, "404 Not Found"},
      {403, "403 Forbidden"},
      {500, "500 Internal Server Error"},
      {200, "200 OK"},
      {100, "100 Continue"},
      {511, "511 Network Authentication Required"},
      {599, "599 <unknown status code>"},
      {299, "299 <unknown status code>"},
      {306, "306 <unknown status code>"},
      {99, "99 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(http::status_text(status), text) << status;
}

TEST(WebAddress, HttpOrHttpsWithAHostWrittenOutInFull) {
  struct Case {
    std::string_view url;
    bool accepted;
  } cases[] = {
      {"https://www.example.com/watch?v=1&list=2", true},
      {"HTTP://127.0.0.1:8080/v", true},
      {"https://[::1]:8443/a", true},
      {"https://user:pw@example.com/v", true},
      {"https://例子.中国/视频", true},
      {"https://example.com/search?q=a b", true},
      {"https://视频.test/观看?v=ß&t=\"a b\"\\", true},
      {"http:/example.com/v", false},  // libcurl alone would supply the missing slash
      {"http:///example.com", false},
      {"https://?q=1", false},
      {"https://#top", false},
      {"http://:80/", false},
      {"https://user@/v", false},
      {"https://exa mple.com/", false},
      {"https://example.com/a\nb", false},
      {std::string_view("https://example.com\0/x", 22), false},
      {"ftp://example.com/v", false},
      {"httpx://example.com/v", false},
      {"example.com/v", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(http::is_web_address(c.url), c.accepted) << c.url;
}

TEST(HttpClient, FollowsARedirectChainToTheFile) {
  TestServer server;
  server.routes().Get("/a", [](const auto&, auto& res) { res.set_redirect("/b", 302); });
  server.routes().Get("/b", [](const auto&, auto& res) { res.set_redirect("/file", 301); });
  server.routes().Get("/file", [](const auto&, auto& res) {
    res.set_content("payload", "application/octet-stream");
  });
  server.start();

  auto response = trusting(server).get(server.origin() + "/a");
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "payload");
  EXPECT_EQ(response->content_type, "application/octet-stream");
  EXPECT_EQ(server.requests("/file"), 1);
}

TEST(HttpClient, GetReadsTheBodyOfAnErrorStatus) {
  TestServer server;
  server.routes().Get("/missing", [](const auto&, auto& res) {
    res.status = 404;
    res.set_content("<html>gone</html>", "text/html");
  });
  server.start();

  auto response = trusting(server).get(server.origin() + "/missing");
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status, 404);
  EXPECT_FALSE(response->success());
  EXPECT_EQ(response->body, "<html>gone</html>");
}

TEST(HttpClient, StreamingDropsTheBodyOfAnErrorStatusUnread) {
  TestServer server;
  server.routes().Get("/missing", [](const auto&, auto& res) {
    res.status = 599;
    res.set_content(std::string(100000, 'x'), "text/plain");
  });
  server.start();

  int chunks = 0;
  auto head =
      trusting(server).get_to(server.origin() + "/missing", [&](std::string_view) -> Status {
        ++chunks;
        return {};
      });
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 599);
  EXPECT_EQ(chunks, 0);
}

TEST(HttpClient, StreamingAnnouncesTheLengthAndStopsAtASinkFailure) {
  TestServer server;
  server.routes().Get("/big", [](const auto&, auto& res) {
    res.set_content(std::string(1 << 20, 'x'), "application/octet-stream");
  });
  server.start();

  uint64_t announced = 0;
  auto head = trusting(server).get_to(
      server.origin() + "/big", [](std::string_view) -> Status { return fail("disk full"); },
      [&](uint64_t size) { announced = size; });
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().message(), "disk full");
  EXPECT_EQ(announced, 1u << 20);
}

TEST(HttpClient, SendsUserAgentOnlyWhenSet) {
  TestServer server;
  server.routes().Get("/x", [](const auto&, auto& res) { res.set_content("", "text/plain"); });
  server.start();

  ASSERT_TRUE(trusting(server).get(server.origin() + "/x"));
  EXPECT_EQ(server.last_header("/x", "User-Agent"), "");
  ASSERT_TRUE(
      trusting(server, {.ca_file = {}, .user_agent = "vidlark"}).get(server.origin() + "/x"));
  EXPECT_EQ(server.last_header("/x", "User-Agent"), "vidlark");
}

// The proxy is a plain HTTP server: it sees the whole address of a host that does not exist.
TEST(HttpClient, AProxyCarriesTheRequest) {
  TestServer proxy(TestServer::Scheme::Http);
  proxy.routes().Get(".*", [](const httplib::Request& req, auto& res) {
    res.set_content("via proxy " + req.target, "text/plain");
  });
  proxy.start();

  http::ClientSettings settings;
  settings.proxy = proxy.origin();
  auto response = http::Client(settings).get("http://tools.invalid/file");
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->body, "via proxy http://tools.invalid/file");
}

TEST(HttpClient, RefusesRedirectsToOtherSchemes) {
  TestServer server;
  server.routes().Get("/file",
                      [](const auto&, auto& res) { res.set_redirect("file:///etc/passwd"); });
  server.routes().Get("/ftp",
                      [](const auto&, auto& res) { res.set_redirect("ftp://127.0.0.1/x"); });
  server.start();

  for (const char* path : {"/file", "/ftp"}) {
    auto response = trusting(server).get(server.origin() + path);
    ASSERT_FALSE(response) << path;
    EXPECT_NE(
        response.error().message().find("request for " + server.origin() + path + " failed: "),
        std::string::npos)
        << response.error().message();
  }
}

TEST(HttpClient, RefusesANonHttpUrl) {
  auto response = http::Client().get("file:///etc/hostname");
  ASSERT_FALSE(response);
}

TEST(HttpClient, KeepsHttpsOnRedirectWhenAsked) {
  TestServer plain(TestServer::Scheme::Http);
  plain.routes().Get("/tool",
                     [](const auto&, auto& res) { res.set_content("tool", "text/plain"); });
  plain.start();
  TestServer server;
  server.routes().Get("/down",
                      [&](const auto&, auto& res) { res.set_redirect(plain.origin() + "/tool"); });
  server.start();

  auto guarded = trusting(server, {.ca_file = {}, .user_agent = {}, .https_only = true})
                     .get(server.origin() + "/down");
  EXPECT_FALSE(guarded);
  EXPECT_EQ(plain.requests("/tool"), 0);

  auto open = trusting(server).get(server.origin() + "/down");
  ASSERT_TRUE(open) << open.error().message();
  EXPECT_EQ(open->body, "tool");
}

TEST(HttpClient, RejectsAnUntrustedCertificateLinuxOnly) {
  if (testing::running_under_wine())
    GTEST_SKIP() << "Wine's Schannel leaves the check of a server's certificate to the caller";
  TestServer server;
  server.routes().Get("/x", [](const auto&, auto& res) { res.set_content("x", "text/plain"); });
  server.start();
  EXPECT_FALSE(http::Client().get(server.origin() + "/x"));
}

TEST(HttpClient, ABodyCutShortIsAnError) {
  TestServer server;
  server.routes().Get("/cut", [](const auto&, auto& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // hang up half-way
                               sink.write(std::string(500, 'x').data(), 500);
                               return true;
                             });
  });
  server.start();

  std::string body;
  auto head =
      trusting(server).get_to(server.origin() + "/cut", [&](std::string_view chunk) -> Status {
        body.append(chunk);
        return {};
      });
  EXPECT_FALSE(head);
}

// Bodies a hostile server might send; each provider serves at most what the client reads.
void serve_hostile_bodies(TestServer& server) {
  server.routes().Get("/huge", [](const auto&, auto& res) {
    res.set_content_provider(uint64_t{600} << 20, "application/octet-stream",
                             [](size_t, size_t length, httplib::DataSink& sink) {
                               const std::string block(std::min<size_t>(length, 65536), 'x');
                               return sink.write(block.data(), block.size());
                             });
  });
  server.routes().Get("/endless", [](const auto&, auto& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](size_t, httplib::DataSink& sink) {
                                       const std::string block(65536, 'x');
                                       return sink.write(block.data(), block.size());
                                     });
  });
  server.routes().Get("/trickle", [](const auto&, auto& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](size_t, httplib::DataSink& sink) {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                       return sink.write("x", 1);
                                     });
  });
}

TEST(HttpClient, ABodyPastTheLimitFailsWhetherAnnouncedOrNot) {
  TestServer server;
  serve_hostile_bodies(server);
  server.start();
  const auto client = trusting(server);
  for (const char* path : {"/huge", "/endless"}) {
    uint64_t received = 0;
    auto head = client.get_to(
        server.origin() + path,
        [&](std::string_view chunk) -> Status {
          received += chunk.size();
          return {};
        },
        {}, 1 << 20);
    ASSERT_FALSE(head) << path;
    EXPECT_EQ(head.error().message(), "request for " + server.origin() + path +
                                          " failed: the response body is larger than 1 MiB");
    EXPECT_LE(received, 1u << 20) << path;
  }
  auto whole = client.get(server.origin() + "/endless", 100'000);
  ASSERT_FALSE(whole);
  EXPECT_NE(whole.error().message().find("larger than 100000 bytes"), std::string::npos);
}

TEST(HttpClient, ATransferBelowTheSpeedFloorIsGivenUp) {
  TestServer server;
  serve_hostile_bodies(server);
  server.start();
  http::ClientSettings settings;
  settings.speed_floor = {.bytes_per_second = 1024, .seconds = 2};
  auto response = trusting(server, settings).get(server.origin() + "/trickle");
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().message().find("Operation too slow"), std::string::npos)
      << response.error().message();
}

TEST(HttpClient, HttpsOnlyRefusesAPlainFirstAddressLikeARedirectToOne) {
  TestServer plain(TestServer::Scheme::Http);
  plain.routes().Get("/tool",
                     [](const auto&, auto& res) { res.set_content("tool", "text/plain"); });
  plain.start();
  TestServer server;
  server.routes().Get("/down",
                      [&](const auto&, auto& res) { res.set_redirect(plain.origin() + "/tool"); });
  server.start();
  const auto guarded = trusting(server, {.ca_file = {}, .user_agent = {}, .https_only = true});
  auto direct = guarded.get(plain.origin() + "/tool");
  auto redirected = guarded.get(server.origin() + "/down");
  ASSERT_FALSE(direct);
  ASSERT_FALSE(redirected);
  EXPECT_EQ(plain.requests("/tool"), 0);
  const auto reason = [](const std::string& message) { return message.substr(message.find(": ")); };
  EXPECT_EQ(reason(direct.error().message()), reason(redirected.error().message()));
}

}  // namespace
}  // namespace vidlark

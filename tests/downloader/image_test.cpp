#include "downloader/image.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/https_server.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::downloader {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {std::string("\xFF\xFE\x00", 3), "//4A"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text) << bytes;
}

TEST(ImageMediaType, FollowsTheLowerCasedAddress) {
  const std::pair<const char*, const char*> cases[] = {{"https://h/a.PNG", "image/png"},
                                                       {"https://h/a.png", "image/png"},
                                                       {"https://h/a.png?width=200", "image/jpeg"},
                                                       {"https://h/a.webp", "image/jpeg"},
                                                       {"https://h/a.gif", "image/jpeg"},
                                                       {".png", "image/png"},
                                                       {"png", "image/jpeg"}};
  for (const auto& [url, type] : cases) EXPECT_EQ(image_media_type(url), type) << url;
}

TEST(ImageUserAgent, IsTheDesktopBrowsersText) {
  EXPECT_EQ(kImageUserAgent.size(), 111u);
}

class FetchImageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& routes = server.routes();
    routes.Get("/a.PNG", [](const auto&, auto& res) { res.set_content("\x89PNG", "image/png"); });
    routes.Get("/a.png", [](const auto&, auto& res) { res.set_content("png?", "image/png"); });
    routes.Get("/a.webp", [](const auto&, auto& res) { res.set_content("RIFF", "image/webp"); });
    routes.Get("/empty", [](const auto&, auto& res) { res.set_content("", "image/jpeg"); });
    routes.Get("/missing", [](const auto&, auto& res) {
      res.status = 404;
      res.set_content("<h1>Not Found</h1>", "text/html");
    });
    routes.Get("/huge.jpg", [](const auto&, auto& res) {
      res.set_content_provider(uint64_t{33} << 20, "image/jpeg",
                               [](size_t, size_t length, httplib::DataSink& sink) {
                                 const std::string block(std::min<size_t>(length, 65536), 'j');
                                 return sink.write(block.data(), block.size());
                               });
    });
    routes.Get("/to-file", [](const auto&, auto& res) { res.set_redirect("file:///etc/passwd"); });
    routes.Get("/to-png",
               [this](const auto&, auto& res) { res.set_redirect(server.origin() + "/a.png"); });
    server.start();
  }

  commands::Answer fetch(const std::string& path) {
    return harness.invoke("fetch_image", {{"url", server.origin() + path}});
  }

  testing::TempProfile profile;
  testing::CommandHarness harness;
  testing::TestServer server{testing::TestServer::Scheme::Http};
};

TEST_F(FetchImageCommand, AnswersDataUrlsTypedByTheAddress) {
  const std::pair<const char*, std::string> cases[] = {
      {"/a.PNG", "data:image/png;base64,iVBORw=="},
      {"/a.png?width=200", "data:image/jpeg;base64,cG5nPw=="},
      {"/a.webp", "data:image/jpeg;base64,UklGRg=="},
      {"/empty", "data:image/jpeg;base64,"},
      {"/missing", "data:image/jpeg;base64," + base64_encode("<h1>Not Found</h1>")},
      {"/to-png", "data:image/jpeg;base64,cG5nPw=="}};
  for (const auto& [path, expected] : cases) {
    auto answer = fetch(path);
    ASSERT_TRUE(answer) << path << ": " << answer.error();
    EXPECT_EQ(*answer, expected) << path;
  }
  EXPECT_EQ(server.last_header("/a.webp", "User-Agent"), kImageUserAgent);
  EXPECT_TRUE(harness.events.events().empty());
}

TEST_F(FetchImageCommand, OnlyHttpAndHttpsAreFetched) {
  for (const std::string& url : {std::string("file:///etc/hostname"), server.origin() + "/to-file",
                                 std::string("not a url")}) {
    auto answer = harness.invoke("fetch_image", {{"url", url}});
    ASSERT_FALSE(answer) << url;
    EXPECT_FALSE(answer.error().empty()) << url;
  }
}

TEST_F(FetchImageCommand, AnImageOverThirtyTwoMebibytesIsRefused) {
  auto answer = fetch("/huge.jpg");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "request for " + server.origin() +
                                "/huge.jpg failed: the response body is larger than 32 MiB");
}

TEST(FetchImageOverTls, TrustsTheConfiguredAuthorities) {
  testing::TestServer server;
  server.routes().Get("/t.jpg",
                      [](const auto&, auto& res) { res.set_content("jpg", "image/jpeg"); });
  server.start();
  auto answer = fetch_image(server.origin() + "/t.jpg", server.ca_file().string());
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(*answer, "data:image/jpeg;base64,anBn");
  EXPECT_FALSE(fetch_image(server.origin() + "/t.jpg"));
}

}  // namespace
}  // namespace vidlark::downloader

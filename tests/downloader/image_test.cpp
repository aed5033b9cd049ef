#include "downloader/image.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "support/https_server.hpp"
#include "support/per_system.hpp"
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

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);

TEST(ImageMediaType, IsWhatTheBytesSignatureSays) {
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {kPng, "image/png"},
      {kJpeg, "image/jpeg"},
      {"GIF89a\x01\0", "image/gif"},
      {"GIF87a", "image/gif"},
      {std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::string("\0\0\0\x1c"
                   "ftypavif",
                   12),
       "image/avif"},
      {"WEBVTT\n\n00:00.000 --> 00:01.000\nhello", std::nullopt},
      {"<h1>Not Found</h1>", std::nullopt},
      {"\x89PNG", std::nullopt},
      {std::string("RIFF\x24\0\0\0WAVEfmt ", 16), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bytes, type] : cases) EXPECT_EQ(image_media_type(bytes), type) << bytes;
}

TEST(ImageUserAgent, IsTheDesktopBrowsersText) {
  EXPECT_EQ(kImageUserAgent.size(), 111u);
}

class FetchImageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& routes = server.routes();
    routes.Get("/a.png", [](const auto&, auto& res) { res.set_content(kJpeg, "image/png"); });
    routes.Get("/p", [](const auto&, auto& res) { res.set_content(kPng, "text/plain"); });
    routes.Get("/subs.jpg", [](const auto&, auto& res) {
      res.set_content("WEBVTT\n\n00:00.000 --> 00:01.000\nhello\n", "image/jpeg");
    });
    routes.Get("/empty", [](const auto&, auto& res) { res.set_content("", "image/jpeg"); });
    routes.Get("/missing", [](const auto&, auto& res) {
      res.status = 404;
      res.set_content("<h1>Not Found</h1>", "text/html");
    });
    routes.Get("/placeholder", [](const auto&, auto& res) {
      res.status = 404;
      res.set_content(kPng, "image/png");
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

TEST_F(FetchImageCommand, AnswersImagesTypedByTheirBytesAndRefusesAnythingElse) {
  const std::pair<const char*, std::string> images[] = {
      {"/a.png?width=200", "data:image/jpeg;base64," + base64_encode(kJpeg)},
      {"/p", "data:image/png;base64," + base64_encode(kPng)},
      // The status is not what makes an image: a site's placeholder comes with a 404.
      {"/placeholder", "data:image/png;base64," + base64_encode(kPng)},
      {"/to-png", "data:image/jpeg;base64," + base64_encode(kJpeg)}};
  for (const auto& [path, expected] : images) {
    auto answer = fetch(path);
    ASSERT_TRUE(answer) << path << ": " << answer.error();
    EXPECT_EQ(*answer, expected) << path;
  }
  for (const char* path : {"/subs.jpg", "/empty", "/missing"}) {
    auto answer = fetch(path);
    ASSERT_FALSE(answer) << path;
    EXPECT_EQ(answer.error(),
              "返回的内容不是图片（PNG、JPEG、GIF、WebP 或 AVIF）: " + server.origin() + path);
  }
  EXPECT_EQ(server.last_header("/p", "User-Agent"), kImageUserAgent);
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
                      [](const auto&, auto& res) { res.set_content(kJpeg, "image/jpeg"); });
  server.start();
  auto answer = fetch_image(server.origin() + "/t.jpg", server.ca_file().string());
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(*answer, "data:image/jpeg;base64," + base64_encode(kJpeg));
  // Wine's Schannel leaves the check of a server's certificate to the caller.
  if (!testing::running_under_wine()) {
    EXPECT_FALSE(fetch_image(server.origin() + "/t.jpg"));
  }
}

}  // namespace
}  // namespace vidlark::downloader

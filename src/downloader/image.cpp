#include "downloader/image.hpp"

#include "downloader/codes.hpp"
#include "http/http.hpp"

namespace vidlark::downloader {

// Written out because none of the core's libraries exposes an encoder.
std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto byte = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[group >> 18 & 63];
    out += kAlphabet[group >> 12 & 63];
    out += kAlphabet[group >> 6 & 63];
    out += kAlphabet[group & 63];
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    const uint32_t group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[group >> 18 & 63];
    out += kAlphabet[group >> 12 & 63];
    out += left == 2 ? kAlphabet[group >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string_view> image_media_type(std::string_view bytes) {
  const auto at = [&](size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
  };
  if (at(0, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (at(0, "\xff\xd8\xff")) return "image/jpeg";
  if (at(0, "GIF87a") || at(0, "GIF89a")) return "image/gif";
  if (at(0, "RIFF") && at(8, "WEBP")) return "image/webp";
  if (at(4, "ftypavif") || at(4, "ftypavis")) return "image/avif";
  return std::nullopt;
}

Result<std::string> image_data_url(std::string_view url, std::string_view body) {
  const auto type = image_media_type(body);
  if (!type) {
    return fail("返回的内容不是图片（PNG、JPEG、GIF、WebP 或 AVIF）: " + std::string(url),
                codes::kNotAnImage, {{"url", std::string(url)}});
  }
  return "data:" + std::string(*type) + ";base64," + base64_encode(body);
}

Result<std::string> fetch_image(const std::string& url, const std::optional<std::string>& ca_file,
                                uint64_t max_bytes, std::string proxy) {
  const http::Client client({.ca_file = ca_file,
                             .user_agent = std::string(kImageUserAgent),
                             .https_only = false,
                             .speed_floor = {},
                             .proxy = std::move(proxy)});
  auto response = client.get(url, max_bytes);
  if (!response) return std::unexpected(response.error());
  return image_data_url(url, response->body);
}

}  // namespace vidlark::downloader

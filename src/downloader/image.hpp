#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vidlark::downloader {

// A desktop browser's identification: some image hosts refuse other clients.
inline constexpr std::string_view kImageUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

// RFC 4648 standard alphabet with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);

// The type that the bytes' own signature names (PNG, JPEG, GIF, WebP, AVIF), not what the
// address or the server says; none for anything else.
std::optional<std::string_view> image_media_type(std::string_view bytes);

// Refuses bytes that are no image: a page that puts the answer in an <img> must never be
// handed a subtitle file, a script or an error page as a picture.
Result<std::string> image_data_url(std::string_view url, std::string_view body);

// GETs the image (http and https only, also on redirects) and answers it as a data URL,
// whatever the status, as long as the body is an image.
// Thumbnails are small; a larger body is refused rather than held and encoded.
inline constexpr uint64_t kMaxImageBytes = uint64_t{32} << 20;

Result<std::string> fetch_image(const std::string& url,
                                const std::optional<std::string>& ca_file = std::nullopt,
                                uint64_t max_bytes = kMaxImageBytes, std::string proxy = {});

}  // namespace vidlark::downloader

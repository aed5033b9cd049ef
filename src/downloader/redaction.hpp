#pragma once

// Keeps signed-in secrets out of everything the user or a bug report can see: log lines,
// error texts and history entries. yt-dlp itself prints them in places: a "Cookie:" header
// in its traffic dump, a line of the cookies file that it could not read.

#include <string>
#include <string_view>
#include <vector>

namespace vidlark::downloader {

inline constexpr std::string_view kRedacted = "[已隐藏]";

class Redactor {
 public:
  // Cookie headers and yt-dlp's messages that quote a cookies-file line are hidden always.
  Redactor() = default;

  // Every entry line of a Netscape cookies file, and every cookie value in it.
  void add_cookies_file(std::string_view content);
  void add_secret(std::string_view secret);

  std::string apply(std::string_view text) const;

 private:
  std::vector<std::string> secrets_;  // longest first, so a line goes before a value in it
};

}  // namespace vidlark::downloader

#include "downloader/redaction.hpp"

#include <algorithm>

#include "util/ascii.hpp"

namespace vidlark::downloader {
namespace {

// Shorter values ("1", "en", "yes") carry no secret, and hiding them would blot out
// ordinary words all over the log.
constexpr size_t kShortestSecretValue = 4;

// yt-dlp's and Python's messages that end with a line of the cookies file.
constexpr std::string_view kQuotingMessages[] = {"skipping cookie file entry",
                                                 "invalid netscape format cookies file"};

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where a header value ends: the line, the quote of the repr it sits in, or an escaped line
// break inside such a repr ("\r\n").
size_t header_value_end(std::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n' || c == '\'' || c == '"') return i;
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) return i;
  }
  return text.size();
}

// "Cookie: a=b", "Set-Cookie: …", "'Cookie': 'a=b'": the value after the name is hidden.
std::string hide_cookie_headers(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  std::string out;
  size_t copied = 0;
  for (size_t at = lowered.find("cookie"); at != std::string::npos;
       at = lowered.find("cookie", at + 1)) {
    // A header may follow an escaped line break of a traffic dump ("\r\nCookie: …").
    const std::string_view before = std::string_view(lowered).substr(0, at);
    if (!before.empty() && is_word_byte(before.back()) && !before.ends_with("\\n") &&
        !before.ends_with("\\r"))
      continue;
    size_t i = at + 6;
    if (i < text.size() && (text[i] == '\'' || text[i] == '"')) ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] != ':') continue;
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '\'' || text[i] == '"')) ++i;
    const size_t end = header_value_end(text, i);
    if (end == i || i < copied) continue;
    out.append(text.substr(copied, i - copied)).append(kRedacted);
    copied = end;
    at = end - 1;
  }
  out.append(text.substr(copied));
  return out;
}

// The rest of the line after a message that quotes a cookies-file line is hidden; the lines
// after it stay, since a failure's text often carries the real error below such a warning.
std::string hide_quoted_cookie_lines(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  std::string out;
  size_t copied = 0;
  while (copied < text.size()) {
    size_t at = std::string::npos;
    std::string_view found;
    for (std::string_view message : kQuotingMessages) {
      const auto hit = lowered.find(message, copied);
      if (hit < at) at = hit, found = message;
    }
    if (at == std::string::npos) break;
    const auto line_end = std::min(lowered.find_first_of("\r\n", at), text.size());
    const auto colon = lowered.find(": ", at + found.size());
    const auto cut = colon < line_end ? colon + 2 : at + found.size();
    out.append(text.substr(copied, cut - copied));
    if (cut < line_end) out.append(kRedacted);
    copied = line_end;
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

// How Python's repr() writes a line: backslashes doubled, tabs and line ends escaped.
std::string python_escaped(std::string_view line) {
  std::string out;
  for (const char c : line) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view secret) {
  for (size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + kRedacted.size())) {
    text.replace(at, secret.size(), kRedacted);
  }
}

}  // namespace

void Redactor::add_secret(std::string_view secret) {
  if (secret.size() < kShortestSecretValue) return;
  if (std::ranges::find(secrets_, secret) != secrets_.end()) return;
  const auto at = std::ranges::find_if(
      secrets_, [&](const std::string& held) { return held.size() < secret.size(); });
  secrets_.insert(at, std::string(secret));
}

void Redactor::add_cookies_file(std::string_view content) {
  for (size_t start = 0; start < content.size();) {
    const size_t end = std::min(content.find('\n', start), content.size());
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const bool comment = line.starts_with('#') && !line.starts_with("#HttpOnly_");
    if (comment || line.find_first_not_of(" \t") == std::string_view::npos) continue;
    add_secret(line);
    add_secret(python_escaped(line));
    // The value is the seventh field; a line with fewer may still hold one at its end.
    const auto tab = line.rfind('\t');
    add_secret(tab == std::string_view::npos ? line : line.substr(tab + 1));
  }
}

std::string Redactor::apply(std::string_view text) const {
  std::string out = hide_quoted_cookie_lines(hide_cookie_headers(text));
  for (const auto& secret : secrets_) replace_all(out, secret);
  return out;
}

}  // namespace vidlark::downloader

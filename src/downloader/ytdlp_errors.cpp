#include "downloader/ytdlp_errors.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "util/ascii.hpp"

namespace vidlark::downloader {
namespace {

struct Rule {
  std::string_view code;
  // Any of these, in the lower-cased line, makes the rule match.
  std::vector<std::string_view> phrases;
  std::vector<std::pair<std::string_view, std::string_view>> params = {};
};

// First match wins, so the order carries meaning: what the user can act on comes before
// the site's words that often go with it (a private video's line also says "Sign in"; a
// blocked region's also says "Video unavailable"), and the file system's faults before the
// network's, since yt-dlp names the file it could not write whatever the address was.
// Python words the Windows faults differently ("[WinError 10061]"), hence both forms.
const std::vector<Rule> kRules = {
    {"ytdlp.ffmpeg_missing",
     {"ffmpeg not found", "ffprobe not found", "ffprobe and ffmpeg not found",
      "ffmpeg is not installed"}},
    {"ytdlp.disk_full", {"no space left on device", "[errno 28]", "not enough space on the disk"}},
    {"ytdlp.file_name_too_long",
     {"file name too long", "[errno 36]", "filename or extension is too long", "[winerror 206]"}},
    {"ytdlp.folder_not_writable",
     {"permission denied", "[errno 13]", "read-only file system", "access is denied",
      "unable to create directory"}},
    {"ytdlp.private_video", {"private video", "this video is private"}},
    {"ytdlp.geo_restricted",
     {"not available in your country", "not made this video available in your country",
      "not available from your location", "geo restriction", "geo-restricted"}},
    {"ytdlp.sign_in_required",
     {"sign in to confirm", "login required", "login_required", "members-only", "members only",
      "age-restricted", "age restricted", "only available for registered users",
      "--cookies-from-browser or --cookies", "requires authentication"}},
    {"ytdlp.unavailable",
     {"video unavailable", "this video is unavailable", "has been removed",
      "is no longer available", "this video does not exist", "content is not available"}},
    {"ytdlp.not_found", {"http error 404"}, {{"status", "404"}}},
    {"ytdlp.not_found", {"http error 410"}, {{"status", "410"}}},
    {"ytdlp.forbidden", {"http error 403"}},
    {"ytdlp.too_many_requests", {"http error 429", "too many requests"}},
    {"ytdlp.connection_refused", {"connection refused", "[winerror 10061]", "actively refused it"}},
    {"ytdlp.timed_out", {"timed out", "[winerror 10060]"}},
    {"ytdlp.network_unreachable",
     {"network is unreachable", "no route to host", "name or service not known",
      "temporary failure in name resolution", "getaddrinfo failed", "nodename nor servname",
      "[winerror 10051]", "[winerror 10065]"}},
    {"ytdlp.unsupported_url", {"unsupported url"}},
    {"ytdlp.format_unavailable", {"requested format is not available"}},
    {"ytdlp.postprocessing_failed", {"postprocessing:", "conversion failed"}},
    {"ytdlp.site_changed",
     {"unable to extract", "failed to parse json", "nsig extraction failed",
      "signature extraction failed", "unable to decode"}},
};

constexpr std::string_view kErrorMark = "ERROR:";

// yt-dlp's advice to its own users, which means nothing to someone using this application.
constexpr std::array<std::string_view, 2> kAdviceStarts = {"; please report this issue",
                                                           " Confirm you are on the latest"};

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string without_advice(std::string_view line) {
  for (const auto advice : kAdviceStarts) {
    if (const auto at = line.find(advice); at != std::string_view::npos) line = line.substr(0, at);
  }
  return std::string(trimmed(line));
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::span<const std::string_view> ytdlp_error_codes() {
  static const std::vector<std::string_view> codes = [] {
    std::vector<std::string_view> all;
    for (const auto& rule : kRules) {
      if (std::ranges::find(all, rule.code) == all.end()) all.push_back(rule.code);
    }
    all.push_back(kUnknownYtdlpError);
    return all;
  }();
  return codes;
}

std::string last_error_line(std::string_view output) {
  const auto lines = lines_of(output);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const auto text = trimmed(*line);
    if (text.starts_with(kErrorMark)) return without_advice(text.substr(kErrorMark.size()));
  }
  return {};
}

YtdlpFailure classify_ytdlp_error(std::string_view line) {
  std::string_view text = trimmed(line);
  if (text.starts_with(kErrorMark)) text = trimmed(text.substr(kErrorMark.size()));
  YtdlpFailure failure{std::string(kUnknownYtdlpError), {}, without_advice(text)};
  const std::string lowered = ascii_lower(text);
  for (const auto& rule : kRules) {
    const bool matches = std::ranges::any_of(rule.phrases, [&](std::string_view phrase) {
      return lowered.find(phrase) != std::string::npos;
    });
    if (!matches) continue;
    failure.code = rule.code;
    for (const auto& [name, value] : rule.params) failure.params.emplace(name, value);
    break;
  }
  return failure;
}

YtdlpFailure ytdlp_failure(std::string_view error_output) {
  if (auto line = last_error_line(error_output); !line.empty()) return classify_ytdlp_error(line);
  const auto lines = lines_of(error_output);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (!trimmed(*line).empty())
      return {std::string(kUnknownYtdlpError), {}, without_advice(*line)};
  }
  return {std::string(kUnknownYtdlpError), {}, {}};
}

}  // namespace vidlark::downloader

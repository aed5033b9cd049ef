#include "downloader/ytdlp_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <span>

#include "downloader/codes.hpp"
#include "util/ascii.hpp"
#include "util/paths.hpp"

namespace vidlark::downloader {
namespace {

using storage::CookieSource;
using storage::SponsorBlockMode;

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ",") + part;
  return text;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with at most one fraction, checked by the caller. Too many digits for a double is
// a time beyond any limit, unless all of them before the point are zeros.
double number(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    const auto whole = text.substr(0, text.find('.'));
    return whole.find_first_not_of('0') == std::string_view::npos
               ? 0.0
               : std::numeric_limits<double>::infinity();
  }
  return value;
}

// "12" or "12.5": digits, then at most one fraction of digits.
std::optional<double> plain_seconds(std::string_view text) {
  const auto dot = text.find('.');
  if (!all_digits(text.substr(0, dot))) return std::nullopt;
  if (dot != std::string_view::npos && !all_digits(text.substr(dot + 1))) return std::nullopt;
  return number(text);
}

// A field after a colon: exactly two digits below 60.
std::optional<double> sixty_part(std::string_view text, bool may_have_fraction) {
  const auto whole = text.substr(0, may_have_fraction ? text.find('.') : text.npos);
  if (whole.size() != 2) return std::nullopt;
  const auto value = may_have_fraction ? plain_seconds(text) : plain_seconds(whole);
  if (!value || *value >= 60) return std::nullopt;
  return value;
}

// The shortest text that reads back as the same number: "90", "12.5".
std::string seconds_text(double seconds) {
  char text[32];
  const auto [end, ec] = std::to_chars(std::begin(text), std::end(text), seconds);
  return std::string(text, ec == std::errc() ? end : text);
}

const std::optional<std::string>& clip_end(const ClipSection& section, bool start) {
  return start ? section.start : section.end;
}

std::string section_argument(const ClipSection& section) {
  const auto end_text = [&](bool start, std::string_view open) {
    const auto& text = clip_end(section, start);
    const auto seconds = text ? parse_clip_time(*text) : std::nullopt;
    return seconds ? seconds_text(*seconds) : std::string(open);
  };
  return "*" + end_text(true, "0") + "-" + end_text(false, "inf");
}

constexpr std::string_view kVideoFormats[] = {"original", "mp4", "webm", "mkv", "flv", "avi"};
constexpr std::string_view kAudioFormats[] = {"original", "mp3", "m4a",    "aac",
                                              "opus",     "wav", "vorbis", "flac"};

// A picture height: "1080", "2160"; no sign, no leading zero, no more than a height can be.
bool is_height(std::string_view quality) {
  return !quality.empty() && quality.size() <= 5 && quality[0] != '0' && all_digits(quality);
}

std::string listed(std::span<const std::string_view> names) {
  std::string text;
  for (const auto name : names) text += (text.empty() ? "" : "、") + std::string(name);
  return text;
}

std::unexpected<Error> bad_clip_time(std::string_view text) {
  return fail("片段时间 “" + std::string(text) + "” 无效：应为 时:分:秒 或秒数，例如 1:30:00 或 90",
              codes::kClipTimeInvalid, {{"time", std::string(text)}});
}

bool is_language_code(std::string_view code) {
  return !code.empty() && code.find_first_not_of(
                              "abcdefghijklmnopqrstuvwxyz"
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") == std::string_view::npos;
}

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, value) != names.end();
}

void append(std::vector<std::string>& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more);
}

void add_subtitles(std::vector<std::string>& args, const SubtitleOptions& subtitles,
                   const DownloadChoices& choices) {
  append(args, {"--write-subs"});
  if (subtitles.auto_captions) append(args, {"--write-auto-subs"});
  append(args, {"--sub-langs", joined(subtitles.languages)});
  // Only a video container can take a subtitle stream; anything else gets files beside it.
  const bool embeds = subtitles.embed && !choices.is_audio_only &&
                      is_one_of(choices.output_format, {"original", "mp4", "mkv", "webm"});
  // Left in the site's own format when embedded: a WebM file holds only WebVTT, and
  // FFmpeg turns any of them into the stream an MP4 file takes. yt-dlp keeps the files it
  // was asked to write even once embedded, unless told otherwise.
  if (embeds) {
    append(args, {"--embed-subs", "--compat-options", "no-keep-subs"});
  } else {
    append(args, {"--convert-subs", "srt"});
  }
}

void add_sponsorblock(std::vector<std::string>& args,
                      const storage::SponsorBlockSettings& sponsorblock,
                      std::string_view sponsorblock_api) {
  if (sponsorblock.mode == SponsorBlockMode::Off || sponsorblock.categories.empty()) return;
  append(args, {sponsorblock.mode == SponsorBlockMode::Mark ? "--sponsorblock-mark"
                                                            : "--sponsorblock-remove",
                joined(sponsorblock.categories)});
  if (!sponsorblock_api.empty())
    append(args, {"--sponsorblock-api", std::string(sponsorblock_api)});
}

}  // namespace

const fields::Table<SubtitleOptions>& subtitle_option_fields() {
  static const fields::Table<SubtitleOptions> table = {
      fields::required("languages", &SubtitleOptions::languages, fields::texts()),
      fields::required("embed", &SubtitleOptions::embed, fields::flag()),
      fields::required("auto", &SubtitleOptions::auto_captions, fields::flag()),
  };
  return table;
}

namespace {

fields::Codec<std::string> clip_time_text() {
  return {schema::string(),
          [](const Json& value) -> std::optional<std::string> {
            auto text = value.get<std::string>();
            if (text.empty()) return std::nullopt;
            return text;
          },
          [](const std::string& value) { return Json(value); }};
}

}  // namespace

const fields::Table<ClipSection>& clip_section_fields() {
  static const fields::Table<ClipSection> table = {
      fields::maybe("start", &ClipSection::start, clip_time_text()),
      fields::maybe("end", &ClipSection::end, clip_time_text()),
  };
  return table;
}

std::optional<double> parse_clip_time(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() == 1) return plain_seconds(parts[0]);
  if (parts.size() > 3 || !all_digits(parts[0])) return std::nullopt;
  double seconds = number(parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) {
    const auto part = sixty_part(parts[i], i + 1 == parts.size());
    if (!part) return std::nullopt;
    seconds = seconds * 60 + *part;
  }
  return seconds;
}

std::string duration_text(double seconds) {
  // Bounded first: a length from outside may be any double, and no integer holds them all.
  const double bounded = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 1e15);
  const auto whole = static_cast<long long>(std::floor(bounded));
  const auto rest = whole % 60;
  return std::to_string(whole / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

Status check_clip_section(const ClipSection& section, std::optional<double> duration) {
  std::optional<double> seconds[2];
  for (const bool start : {true, false}) {
    const auto& text = clip_end(section, start);
    if (!text) continue;
    auto& time = seconds[start ? 0 : 1];
    time = parse_clip_time(*text);
    if (!time) return bad_clip_time(*text);
    if (!(*time < kClipTimeLimitSeconds))
      return fail("片段时间 “" + *text + "” 过长：最多 999:59:59", codes::kClipTimeTooLong,
                  {{"time", *text}});
  }
  if (seconds[0] && seconds[1] && *seconds[0] >= *seconds[1])
    return fail("片段的开始时间应早于结束时间", codes::kClipStartNotBeforeEnd);
  // yt-dlp would start such a clip, and FFmpeg make a file without a single frame of it.
  if (seconds[0] && duration && std::isfinite(*duration) && *duration > 0 &&
      *seconds[0] >= *duration)
    return fail("开始时间超出视频长度 " + duration_text(*duration), codes::kClipStartBeyondLength,
                {{"duration", duration_text(*duration)}});
  return {};
}

ClipSection with_known_end(ClipSection section, std::optional<double> duration) {
  if (!section.end && section.start && duration && std::isfinite(*duration) && *duration > 0)
    section.end = seconds_text(std::ceil(*duration) + 1);
  return section;
}

Status check_subtitle_options(const SubtitleOptions& subtitles) {
  if (subtitles.languages.empty())
    return fail("请至少选择一种字幕语言", codes::kSubtitleLanguagesEmpty);
  for (const auto& code : subtitles.languages) {
    if (!is_language_code(code)) {
      return fail("字幕语言代码 “" + code + "” 无效", codes::kSubtitleLanguageInvalid,
                  {{"language", code}});
    }
  }
  return {};
}

Status check_format_choice(bool audio_only, std::string_view quality,
                           std::string_view output_format) {
  if (!audio_only && quality != "best" && !is_height(quality))
    return fail("画质 “" + std::string(quality) + "” 无效：应为 best 或画面高度，例如 1080",
                codes::kQualityInvalid, {{"quality", std::string(quality)}});
  const auto formats = audio_only ? std::span<const std::string_view>(kAudioFormats)
                                  : std::span<const std::string_view>(kVideoFormats);
  if (std::ranges::find(formats, output_format) == formats.end()) {
    return fail(std::string(audio_only ? "音频" : "视频") + "格式 “" + std::string(output_format) +
                    "” 无效：可选 " + listed(formats),
                audio_only ? codes::kAudioFormatInvalid : codes::kVideoFormatInvalid,
                {{"format", std::string(output_format)}, {"formats", listed(formats)}});
  }
  return {};
}

CookieArgument cookie_argument(const storage::CookieSettings& cookies,
                               const std::filesystem::path& file_copy) {
  return {cookies.source, cookies.browser, cookies.profile, file_copy};
}

std::vector<std::string> access_arguments(const CookieArgument& cookies, std::string_view proxy) {
  std::vector<std::string> args;
  switch (cookies.source) {
    case CookieSource::Browser:
      append(args,
             {"--cookies-from-browser",
              cookies.profile.empty() ? cookies.browser : cookies.browser + ":" + cookies.profile});
      break;
    case CookieSource::File:
      append(args, {"--cookies", path_to_utf8(cookies.file)});
      break;
    case CookieSource::None:
      break;
  }
  if (!proxy.empty()) append(args, {"--proxy", std::string(proxy)});
  return args;
}

bool container_holds_thumbnail(bool audio_only, std::string_view output_format) {
  return audio_only ? is_one_of(output_format, {"mp3", "m4a", "opus", "vorbis", "flac"})
                    : is_one_of(output_format, {"mp4", "mkv"});
}

std::vector<std::string> download_option_arguments(const storage::YtdlpSettings& settings,
                                                   const DownloadChoices& choices,
                                                   std::string_view sponsorblock_api) {
  std::vector<std::string> args;
  if (!settings.rate_limit.empty()) append(args, {"--limit-rate", settings.rate_limit});
  if (choices.subtitles) add_subtitles(args, *choices.subtitles, choices);
  add_sponsorblock(args, settings.sponsorblock, sponsorblock_api);
  if (settings.embed_metadata) {
    append(args, {"--embed-metadata"});
    if (container_holds_thumbnail(choices.is_audio_only, choices.output_format))
      append(args, {"--embed-thumbnail"});
    append(args, {"--embed-chapters"});
  }
  if (choices.section && (choices.section->start || choices.section->end)) {
    append(args, {"--download-sections", section_argument(*choices.section),
                  "--force-keyframes-at-cuts"});
  }
  return args;
}

std::optional<std::string_view> failure_hint(std::string_view line) {
  if (needs_sign_in(line)) return kSignInHint;
  if (ascii_lower(line).find("ffprobe not found") != std::string::npos) return kFfprobeHint;
  return std::nullopt;
}

std::string_view failure_hint_code(std::string_view hint) {
  return hint == kSignInHint ? codes::kSignInRequired : codes::kFfprobeMissing;
}

bool needs_sign_in(std::string_view error_text) {
  const std::string lowered = ascii_lower(error_text);
  return std::ranges::any_of(
      std::initializer_list<std::string_view>{"sign in to confirm", "login required",
                                              "login_required", "members-only", "members only",
                                              "age-restricted", "age restricted"},
      [&](std::string_view phrase) { return lowered.find(phrase) != std::string::npos; });
}

}  // namespace vidlark::downloader

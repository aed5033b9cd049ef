#pragma once

// What the settings and a download's own options add to yt-dlp's command line. Every
// option and its value are two elements of the argument vector.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/ytdlp_settings.hpp"
#include "util/error.hpp"
#include "util/field_table.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

// Subtitles of one download; absent in the options: none.
struct SubtitleOptions {
  std::vector<std::string> languages;
  bool embed = false;          // into the video, rather than .srt files beside it
  bool auto_captions = false;  // also the site's automatic captions
  bool operator==(const SubtitleOptions&) const = default;
};

// The part of the video to download, as the user typed the times ("1:30", "90"); either
// end may be absent.
struct ClipSection {
  std::optional<std::string> start;
  std::optional<std::string> end;
  bool operator==(const ClipSection&) const = default;
};

// Their members as the download options carry them.
const fields::Table<SubtitleOptions>& subtitle_option_fields();
// An empty time is none.
const fields::Table<ClipSection>& clip_section_fields();

// Seconds of "h:mm:ss", "m:ss" or a plain number of seconds ("90", "12.5"); a time of that
// form too large for a double reads as infinity, which check_clip_section refuses.
std::optional<double> parse_clip_time(std::string_view text);
// A clip time must stay below this (1000 hours), so every accepted time is an ordinary number
// on its way to yt-dlp.
inline constexpr double kClipTimeLimitSeconds = 1000.0 * 3600;
// Refuses times of another form or beyond the limit, a start that is not before the end, and
// a start at or past the video's end when its length is known.
Status check_clip_section(const ClipSection& section, std::optional<double> duration = {});
// A video's length as its card shows it: "m:ss" with the minutes unfolded ("62:05").
std::string duration_text(double seconds);
// A clip without an end runs to the video's end: its length when known, with a second to
// spare since sites round it down. (yt-dlp's own word for it, "inf", makes some releases
// hand FFmpeg a length it refuses.)
ClipSection with_known_end(ClipSection section, std::optional<double> duration);
Status check_subtitle_options(const SubtitleOptions& subtitles);

// The choices the pages offer: a quality of "best" or a picture height, and an output format of
// the video or the audio list. Anything else would only fail inside yt-dlp.
Status check_format_choice(bool audio_only, std::string_view quality,
                           std::string_view output_format);

// Where this run's cookies come from: the settings' browser, or a file (the private copy
// of the user's file that this run reads).
struct CookieArgument {
  storage::CookieSource source = storage::CookieSource::None;
  std::string browser;
  std::string profile;
  std::filesystem::path file;
};
CookieArgument cookie_argument(const storage::CookieSettings& cookies,
                               const std::filesystem::path& file_copy = {});

// Cookies and proxy: what the metadata query and every download need to reach a page.
std::vector<std::string> access_arguments(const CookieArgument& cookies, std::string_view proxy);

// The output formats whose files can hold a cover picture.
bool container_holds_thumbnail(bool audio_only, std::string_view output_format);

struct DownloadChoices {
  bool is_audio_only = false;
  std::string output_format;
  std::optional<SubtitleOptions> subtitles;
  std::optional<ClipSection> section;
};

// Everything after the cookies and proxy that a download adds: the speed limit, subtitles,
// SponsorBlock, embedded metadata and the clip. `sponsorblock_api` replaces yt-dlp's own
// SponsorBlock server when not empty.
std::vector<std::string> download_option_arguments(const storage::YtdlpSettings& settings,
                                                   const DownloadChoices& choices,
                                                   std::string_view sponsorblock_api = {});

// Whether yt-dlp's error says that the video needs a signed-in user.
bool needs_sign_in(std::string_view error_text);
inline constexpr std::string_view kSignInHint = "此视频需要登录：请在设置中选择浏览器 Cookie";

// What the user can do about a line yt-dlp printed on its way to failing, if anything: sign
// in, or update an FFmpeg installed before its probe came with it.
std::optional<std::string_view> failure_hint(std::string_view line);
inline constexpr std::string_view kFfprobeHint = "缺少 ffprobe：请在设置中更新 FFmpeg";
// The code a page words a hint of `failure_hint` by.
std::string_view failure_hint_code(std::string_view hint);

}  // namespace vidlark::downloader

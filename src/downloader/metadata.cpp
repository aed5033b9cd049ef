#include "downloader/metadata.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>

#include "downloader/codes.hpp"
#include "downloader/events.hpp"
#include "downloader/run_access.hpp"
#include "downloader/ytdlp_errors.hpp"
#include "downloader/ytdlp_options.hpp"
#include "helper_tools/tools.hpp"
#include "http/http.hpp"
#include "platform/process.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace vidlark::downloader {
namespace {

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  if (!found || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<double> number_member(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  if (!found || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

void log_analysis(EventSink& events, std::string message, const char* level, std::string_view code,
                  ErrorParams params = {}) {
  emit_log(events, {std::string(kAnalysisLogId), std::move(message), level, std::string(code),
                    std::move(params)});
}

bool is_one_of(const std::string& key, std::span<const std::string_view> names) {
  return std::ranges::find(names, key) != names.end();
}

constexpr std::string_view kVideoMembers[] = {"id",       "title",         "thumbnail",
                                              "duration", "uploader",      "webpage_url",
                                              "url",      "extractor_key", "ie_key"};
constexpr std::string_view kFormatMembers[] = {"height", "filesize", "filesize_approx", "vcodec",
                                               "acodec"};

// Keeps only the members the condensed answer reads, as the parser meets them: a playlist
// of many thousand entries carries formats, thumbnails and descriptions that would
// otherwise be held as a whole document beside the text. Depth 1 holds the document's own
// members; depth 3 those of each playlist entry and of each format; the subtitle languages
// are the keys at depth 2.
Json::parser_callback_t read_members_filter() {
  auto top = std::make_shared<std::string>();
  return [top](int depth, Json::parse_event_t event, Json& parsed) {
    if (event != Json::parse_event_t::key) return true;
    const auto& key = parsed.get_ref<const std::string&>();
    if (depth == 1) {
      *top = key;
      return key == "_type" || key == "entries" || key == "subtitles" || key == "formats" ||
             is_one_of(key, kVideoMembers);
    }
    if (depth == 2) return *top == "subtitles";
    if (depth == 3 && *top == "entries") return is_one_of(key, kVideoMembers);
    if (depth == 3 && *top == "formats") {
      return is_one_of(key, kFormatMembers);
    }
    return false;
  };
}

// The size yt-dlp knows or estimates.
std::optional<double> format_size(const Json& format) {
  auto size = number_member(format, "filesize");
  return size ? size : number_member(format, "filesize_approx");
}

// "none" is yt-dlp's word for a stream the format lacks; a missing codec is unknown.
bool lacks(const Json& format, std::string_view codec_member) {
  return string_member(format, codec_member) == "none";
}

Json size_json(const std::optional<double>& size) {
  return size && std::isfinite(*size) ? Json(*size) : Json(nullptr);
}

}  // namespace

// The members a page sends back, then those only the analysis answer carries.
Json to_json(const VideoMetadata& video) {
  Json json = fields::encode(video, video_metadata_fields());
  if (video.subtitles) json["subtitles"] = *video.subtitles;
  if (video.formats) {
    Json heights = Json::array();
    for (const auto& format : video.formats->heights) {
      heights.push_back(
          {{"height", format.height}, {"size", size_json(format.size)}, {"codec", format.codec}});
    }
    const auto& audio = video.formats->audio;
    json["formats"] = {
        {"video", std::move(heights)},
        {"audio",
         audio ? Json{{"size", size_json(audio->size)}, {"codec", audio->codec}} : Json(nullptr)}};
  }
  return json;
}

Json to_json(const PlaylistMetadata& playlist) {
  Json entries = Json::array();
  for (const auto& entry : playlist.entries) entries.push_back(to_json(entry));
  Json json = Json::object();
  json["id"] = playlist.id;
  json["title"] = playlist.title;
  json["entries"] = std::move(entries);
  return json;
}

Json to_json(const MetadataResult& result) {
  return std::visit([](const auto& alternative) { return to_json(alternative); }, result);
}

namespace {

// Non-finite numbers have no JSON form.
fields::Codec<double> length() {
  return {schema::number(), [](const Json& value) { return std::optional(value.get<double>()); },
          [](const double& value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }};
}

}  // namespace

const fields::Table<VideoMetadata>& video_metadata_fields() {
  using V = VideoMetadata;
  static const fields::Table<V> table = {
      fields::required("id", &V::id, fields::text()),
      fields::required("title", &V::title, fields::text()),
      fields::required("thumbnail", &V::thumbnail, fields::text()),
      fields::maybe("duration", &V::duration, length()),
      fields::maybe("uploader", &V::uploader, fields::text()),
      fields::maybe("url", &V::url, fields::text()),
      fields::maybe("extractor", &V::extractor, fields::text(), fields::Absent::LeftOut),
  };
  return table;
}

const schema::TypePtr& video_metadata_schema() {
  static const auto type = fields::record_schema("VideoMetadata", video_metadata_fields());
  return type;
}

VideoMetadata video_metadata_from_checked(const Json& json) {
  return fields::decode(json, video_metadata_fields());
}

bool is_video_site_address(std::string_view address) {
  const auto host = http::url_host(address);
  if (!host) return false;
  return std::ranges::any_of(kVideoSiteDomains, [&](std::string_view domain) {
    return *host == domain || (host->size() > domain.size() && host->ends_with(domain) &&
                               (*host)[host->size() - domain.size() - 1] == '.');
  });
}

VideoMetadata video_metadata_from_json(const Json& value, std::string_view thumbnail_host) {
  VideoMetadata video;
  video.id = string_member(value, "id").value_or("");
  video.title = string_member(value, "title").value_or("Unknown Title");
  video.duration = number_member(value, "duration");
  video.uploader = string_member(value, "uploader");
  video.url = string_member(value, "webpage_url");
  if (!video.url) video.url = string_member(value, "url");
  video.extractor = string_member(value, "extractor_key");
  if (!video.extractor) video.extractor = string_member(value, "ie_key");
  auto thumbnail = string_member(value, "thumbnail");
  if (thumbnail && !thumbnail->empty()) {
    video.thumbnail = std::move(*thumbnail);
  } else if (!video.url || is_video_site_address(*video.url)) {
    video.thumbnail =
        "https://" + std::string(thumbnail_host) + "/vi/" + video.id + "/mqdefault.jpg";
  }
  return video;
}

std::vector<std::string> subtitle_languages(const Json& document) {
  std::vector<std::string> languages;
  const Json* subtitles = member(document, "subtitles");
  if (!subtitles || !subtitles->is_object()) return languages;
  for (const auto& [language, tracks] : subtitles->items()) {
    // The platform lists its chat replay among the subtitles; it is no subtitle track.
    if (language != "live_chat") languages.push_back(language);
  }
  return languages;
}

FormatSizes format_sizes(const Json& document) {
  FormatSizes sizes;
  const Json* formats = member(document, "formats");
  if (!formats || !formats->is_array()) return sizes;
  // yt-dlp lists formats from worst to best, so the last of a kind is its best.
  const Json* best_audio = nullptr;
  std::map<int, const Json*, std::greater<>> best_by_height;
  for (const auto& format : *formats) {
    const auto height = number_member(format, "height");
    if (!lacks(format, "vcodec") && height && *height >= 1 && *height <= 100000) {
      best_by_height[static_cast<int>(*height)] = &format;
    } else if (lacks(format, "vcodec") && !lacks(format, "acodec") && !height) {
      best_audio = &format;
    }
  }
  if (best_audio) {
    sizes.audio =
        AudioFormat{format_size(*best_audio), string_member(*best_audio, "acodec").value_or("")};
  }
  for (const auto& [height, format] : best_by_height) {
    auto size = format_size(*format);
    // A picture without sound is merged with the best sound, which adds its size.
    if (size && lacks(*format, "acodec")) {
      const auto audio_size = sizes.audio ? sizes.audio->size : std::nullopt;
      size = audio_size ? std::optional(*size + *audio_size) : std::nullopt;
    }
    sizes.heights.push_back({height, size, string_member(*format, "vcodec").value_or("")});
  }
  return sizes;
}

Status check_address(std::string_view url) {
  if (url.starts_with('-')) {
    return fail("无效的地址（不能以 \"-\" 开头）: " + std::string(url),
                codes::kAddressStartsWithDash, {{"url", std::string(url)}});
  }
  if (!http::is_web_address(url)) {
    return fail("无效的地址（只支持带主机名的 http:// 或 https:// 网址）: " + std::string(url),
                codes::kAddressNotWeb, {{"url", std::string(url)}});
  }
  return {};
}

std::vector<std::string> metadata_arguments(const std::filesystem::path& quickjs,
                                            const std::string& url, bool parse_mix_playlist,
                                            const std::vector<std::string>& access) {
  std::vector<std::string> args = {"--js-runtimes",
                                   "quickjs:" + path_to_utf8(quickjs),
                                   "--dump-single-json",
                                   "--flat-playlist",
                                   "--no-warnings",
                                   "--extractor-args",
                                   "youtube:skip=dash,hls,translated_subs;player_skip=js"};
  if (parse_mix_playlist) {
    args.push_back("--playlist-end");
    args.push_back("20");
  }
  args.insert(args.end(), access.begin(), access.end());
  args.push_back(url);
  return args;
}

Result<MetadataResult> parse_metadata_output(std::string_view output,
                                             std::string_view thumbnail_host) {
  // Repairing costs a copy of the whole document; most output needs none.
  std::string repaired;
  if (!is_valid_utf8(output)) {
    repaired = decode_utf8_lossy(output);
    output = repaired;
  }
  auto parsed = parse_json(output, read_members_filter());
  if (!parsed) return std::unexpected(parsed.error());
  const Json& document = *parsed;
  if (string_member(document, "_type") != "playlist") {
    auto video = video_metadata_from_json(document, thumbnail_host);
    video.subtitles = subtitle_languages(document);
    if (auto sizes = format_sizes(document); !sizes.heights.empty() || sizes.audio)
      video.formats = std::move(sizes);
    return video;
  }
  const Json* entries = member(document, "entries");
  if (!entries || !entries->is_array()) return fail("No entries in playlist");
  PlaylistMetadata playlist;
  playlist.id = string_member(document, "id").value_or("");
  playlist.title = string_member(document, "title").value_or("Unknown Playlist");
  playlist.entries.reserve(entries->size());
  for (const auto& entry : *entries) {
    playlist.entries.push_back(video_metadata_from_json(entry, thumbnail_host));
  }
  return playlist;
}

std::string metadata_failure_text(std::string_view reason) {
  std::string text = "yt-dlp error: " + std::string(reason);
  if (needs_sign_in(reason)) {
    if (text.back() != '\n') text += '\n';
    text += kSignInHint;
  }
  return text;
}

Result<YtdlpAnswer> ask_ytdlp(const storage::YtdlpSettings& settings,
                              const QueryArguments& arguments) {
  auto ytdlp = helper_tools::tool_path(helper_tools::Tool::Ytdlp);
  if (!ytdlp) return std::unexpected(ytdlp.error());
  auto quickjs = helper_tools::tool_path(helper_tools::Tool::Quickjs);
  if (!quickjs) return std::unexpected(quickjs.error());
  auto access = RunAccess::prepare(settings);
  if (!access) return std::unexpected(access.error());
  auto captured = platform::run_captured({*ytdlp, arguments(*quickjs, access->arguments())});
  if (!captured) return std::unexpected(captured.error());
  if (captured->status.success()) return YtdlpAnswer{true, std::move(captured->out), {}};
  return YtdlpAnswer{false, {}, access->redactor().apply(decode_utf8_lossy(captured->err))};
}

Result<MetadataResult> fetch_metadata(EventSink& events, const std::string& url,
                                      bool parse_mix_playlist, std::string_view thumbnail_host,
                                      const storage::YtdlpSettings& settings) {
  if (auto checked = check_address(url); !checked) return std::unexpected(checked.error());
  log_analysis(events, "正在为 URL: " + url + " 获取元数据", "info", codes::kMetadataFetching,
               {{"url", url}});

  auto answer = ask_ytdlp(settings, [&](const auto& quickjs, const auto& access) {
    return metadata_arguments(quickjs, url, parse_mix_playlist, access);
  });
  if (!answer) return std::unexpected(answer.error());
  if (!answer->succeeded) {
    const std::string& reason = answer->said;
    log_analysis(events, "元数据获取失败: " + reason, "error", codes::kMetadataFailed,
                 {{"reason", reason}});
    auto failure = ytdlp_failure(reason);
    return std::unexpected(Error(metadata_failure_text(reason), std::move(failure.code),
                                 std::move(failure.params), std::move(failure.detail)));
  }

  auto result = parse_metadata_output(answer->out, thumbnail_host);
  if (!result) return result;
  const bool playlist = std::holds_alternative<PlaylistMetadata>(*result);
  log_analysis(events, playlist ? "元数据获取成功（播放列表）" : "元数据获取成功（视频）", "info",
               playlist ? codes::kMetadataPlaylist : codes::kMetadataVideo);
  return result;
}

}  // namespace vidlark::downloader

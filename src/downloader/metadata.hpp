#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/config.hpp"
#include "storage/ytdlp_settings.hpp"
#include "util/error.hpp"
#include "util/events.hpp"
#include "util/field_table.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

// The log id of every event the metadata fetch sends.
inline constexpr std::string_view kAnalysisLogId = "Analysis";

// The best format of one picture height: its size with the sound it needs (yt-dlp's
// `filesize`, else `filesize_approx`; absent when the site gives neither) and its codec.
struct HeightFormat {
  int height = 0;
  std::optional<double> size;
  std::string codec;
  bool operator==(const HeightFormat&) const = default;
};

struct AudioFormat {
  std::optional<double> size;
  std::string codec;
  bool operator==(const AudioFormat&) const = default;
};

// What a single video offers, highest picture first.
struct FormatSizes {
  std::vector<HeightFormat> heights;
  std::optional<AudioFormat> audio;
  bool operator==(const FormatSizes&) const = default;
};

struct VideoMetadata {
  std::string id;
  std::string title;
  std::string thumbnail;
  std::optional<double> duration;
  std::optional<std::string> uploader;
  std::optional<std::string> url;
  // yt-dlp's extractor key ("Youtube"), which with the id names the video in the download
  // archive; a flat listing's entries often lack it. Written only when set.
  std::optional<std::string> extractor{};
  // Only for a single video (a flat playlist's entries carry neither); written only when set.
  std::optional<std::vector<std::string>> subtitles{};  // the languages of its subtitles
  std::optional<FormatSizes> formats{};
  bool operator==(const VideoMetadata&) const = default;
};

struct PlaylistMetadata {
  std::string id;
  std::string title;
  std::vector<VideoMetadata> entries;
  bool operator==(const PlaylistMetadata&) const = default;
};

// Written as the bare object of the alternative it holds; pages tell them apart by `entries`.
using MetadataResult = std::variant<VideoMetadata, PlaylistMetadata>;

Json to_json(const VideoMetadata& video);
Json to_json(const PlaylistMetadata& playlist);
Json to_json(const MetadataResult& result);

// `metadata` as pages send it back to start a download and jobs.json holds it: the members
// above but the subtitles and formats, which only the analysis answer carries.
const fields::Table<VideoMetadata>& video_metadata_fields();
const schema::TypePtr& video_metadata_schema();
VideoMetadata video_metadata_from_checked(const Json& json);

// Whether a page address belongs to the video platform of the fallback stills (its
// domains or their subdomains).
bool is_video_site_address(std::string_view address);

// Condenses one yt-dlp document or playlist entry; members of an unexpected type count as
// missing, so this never fails. A missing thumbnail gets the platform's fallback still only
// for the platform's own videos (or an entry without any address, which the pages fetch
// from that platform's watch page); any other stays empty and the pages show their
// placeholder.
VideoMetadata video_metadata_from_json(const Json& value,
                                       std::string_view thumbnail_host = kFallbackThumbnailHost);

// The subtitle languages and the best format of each height of one video document.
std::vector<std::string> subtitle_languages(const Json& document);
FormatSizes format_sizes(const Json& document);

// Only web pages are looked at or downloaded: yt-dlp would read an address that begins
// with "-" as one of its options, and would open file:// and other schemes on its own.
Status check_address(std::string_view url);

// `access`: the cookies and proxy arguments, placed before the address.
std::vector<std::string> metadata_arguments(const std::filesystem::path& quickjs,
                                            const std::string& url, bool parse_mix_playlist,
                                            const std::vector<std::string>& access = {});

// What yt-dlp answered a query: its standard output when it succeeded, else its standard
// error with the run's secrets hidden.
struct YtdlpAnswer {
  bool succeeded = false;
  std::string out;
  std::string said;
};

// Runs yt-dlp once with the arguments `arguments` builds from QuickJS's path and the
// cookies and proxy arguments of `settings`. The address is the caller's to check first.
using QueryArguments = std::function<std::vector<std::string>(
    const std::filesystem::path& quickjs, const std::vector<std::string>& access)>;
Result<YtdlpAnswer> ask_ytdlp(const storage::YtdlpSettings& settings,
                              const QueryArguments& arguments);

// The answer for yt-dlp's standard output of a successful query.
Result<MetadataResult> parse_metadata_output(
    std::string_view output, std::string_view thumbnail_host = kFallbackThumbnailHost);

// The error text of a failed query: yt-dlp's own, with the hint to sign in when it says
// that the video needs it.
std::string metadata_failure_text(std::string_view reason);

// Runs yt-dlp once to completion and condenses its single JSON document, reporting to the
// log panel under the id "Analysis". The settings give the cookies and proxy.
Result<MetadataResult> fetch_metadata(EventSink& events, const std::string& url,
                                      bool parse_mix_playlist,
                                      std::string_view thumbnail_host = kFallbackThumbnailHost,
                                      const storage::YtdlpSettings& settings = {});

}  // namespace vidlark::downloader

#include "helper_tools/install.hpp"

#include <algorithm>

#include "helper_tools/archive.hpp"
#include "helper_tools/single_flight.hpp"
#include "helper_tools/tool_errors.hpp"
#include "helper_tools/tools.hpp"
#include "platform/atomic_file.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "storage/store.hpp"
#include "util/ascii.hpp"
#include "util/utf8.hpp"

namespace vidlark::helper_tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInitPrefix = "Failed to download binaries: ";
constexpr std::string_view kSelfUpdatePrefix = "yt-dlp 更新失败：";
constexpr std::string_view kFfmpegUserAgent = "vidlark";

using InstallFlights = SingleFlight<Result<fs::path>>;

InstallFlights& flights() {
  static InstallFlights instance;
  return instance;
}

std::string flight_key(Tool tool, const ToolSources& sources) {
  auto data = platform::user_data_dir();
  return std::string(tool_file_name(tool, sources.profile)) + "\n" + (data ? data->string() : "");
}

http::Client default_client(const ToolSources& sources) {
  return http::Client({.ca_file = sources.config.ca_file,
                       .user_agent = std::nullopt,
                       .https_only = true,
                       .speed_floor = sources.limits.speed_floor,
                       .proxy = sources.proxy});
}

http::Client ffmpeg_client(const ToolSources& sources) {
  return http::Client({.ca_file = sources.config.ca_file,
                       .user_agent = std::string(kFfmpegUserAgent),
                       .https_only = true,
                       .speed_floor = sources.limits.speed_floor,
                       .proxy = sources.proxy});
}

std::function<Error(int)> fixed_failure(std::string message, std::string_view code) {
  return [message = std::move(message), code](int) { return tool_error(message, code); };
}

// "下载 yt-dlp 失败：状态 404 Not Found"
std::function<Error(int)> failure_with_status(std::string_view tool) {
  return [tool = std::string(tool)](int status) {
    const std::string text = http::status_text(status);
    return tool_error("下载 " + tool + " 失败：状态 " + text, kDownloadStatusCode,
                      {{"tool", tool}, {"status", text}});
  };
}

std::unexpected<Error> decoding_error(const std::string& detail) {
  return fail("error decoding response body: " + detail);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

const schema::TypePtr& latest_info_schema() {
  static const schema::TypePtr type = schema::record("LatestInfo", {{"version", schema::string()}});
  return type;
}

// Only the tool's own file or archive is reported: the small release records before it
// would make the page's bar run to the end twice.
ByteProgress tool_bytes(const ToolSources& sources, Tool tool) {
  if (!sources.progress) return {};
  return [&sources, tool](uint64_t received, std::optional<uint64_t> total) {
    sources.progress({.tool = tool, .received = received, .total = total});
  };
}

Result<fs::path> install_ytdlp(const ToolSources& sources) {
  auto bytes =
      download_bytes(default_client(sources), ytdlp_url(sources), failure_with_status("yt-dlp"),
                     sources.limits.tool_bytes, tool_bytes(sources, Tool::Ytdlp));
  if (!bytes) return std::unexpected(bytes.error());
  auto path = tool_path(Tool::Ytdlp, sources.profile);
  if (!path) return std::unexpected(path.error());
  if (auto written = write_tool_file(*path, *bytes, sources.profile.tool_file_mode); !written) {
    return std::unexpected(written.error());
  }
  return *path;
}

Result<fs::path> install_quickjs(const ToolSources& sources) {
  const platform::ToolProfile& profile = sources.profile;
  auto latest = download_bytes(default_client(sources), quickjs_latest_url(sources),
                               fixed_failure("获取 QuickJS 版本信息失败", kQuickjsInfoCode),
                               sources.limits.release_info_bytes);
  if (!latest) return std::unexpected(latest.error());
  auto info = read_json_record(*latest, latest_info_schema());
  if (!info) return decoding_error(info.error().message());
  const std::string version = (*info)["version"].get<std::string>();

  auto archive = download_bytes(default_client(sources), quickjs_archive_url(sources, version),
                                failure_with_status("QuickJS"), sources.limits.tool_bytes,
                                tool_bytes(sources, Tool::Quickjs));
  if (!archive) return std::unexpected(archive.error());
  auto found = extract_from_archive(*archive, platform::ArchiveFormat::Zip, get_bin_dir,
                                    quickjs_rule(profile), profile.tool_file_mode);
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    const std::string member(profile.quickjs_member);
    return std::unexpected(
        tool_error("在下载的压缩包中找不到 " + member, kMemberMissingCode, {{"member", member}}));
  }
  return get_quickjs_path(profile);
}

Result<fs::path> install_ffmpeg(const ToolSources& sources) {
  const platform::ToolProfile& profile = sources.profile;
  auto bin = get_bin_dir();
  if (!bin) return std::unexpected(bin.error());
  const http::Client client = ffmpeg_client(sources);

  std::optional<ReleaseAsset> asset;
  {
    auto description =
        download_bytes(client, ffmpeg_release_url(sources),
                       fixed_failure("无法获取 FFmpeg releases 信息", kFfmpegInfoCode),
                       sources.limits.release_info_bytes);
    if (!description) return std::unexpected(description.error());
    const auto release = parse_json(*description);
    if (!release) return decoding_error(release.error().message());
    asset = choose_ffmpeg_asset(*release, profile);
  }
  if (!asset) {
    return std::unexpected(tool_error(std::string(profile.no_ffmpeg_asset_message),
                                      kNoFfmpegAssetCode,
                                      {{"system", std::string(profile.system_name)}}));
  }

  auto archive =
      download_bytes(client, asset->url, fixed_failure("下载 FFmpeg 失败", kFfmpegDownloadCode),
                     sources.limits.tool_bytes, tool_bytes(sources, Tool::Ffmpeg));
  if (!archive) return std::unexpected(archive.error());
  auto found = extract_from_archive(
      *archive, profile.ffmpeg_archive_format, [&]() -> Result<fs::path> { return *bin; },
      ffmpeg_rule(profile), profile.tool_file_mode);
  if (!found) return std::unexpected(found.error());
  if (!*found)
    return std::unexpected(
        tool_error("在 FFmpeg 压缩包中未找到 ffmpeg 可执行文件", kFfmpegMemberMissingCode));
  return get_ffmpeg_path(profile);
}

Result<fs::path> (*installer(Tool tool))(const ToolSources&) {
  switch (tool) {
    case Tool::Ytdlp:
      return install_ytdlp;
    case Tool::Quickjs:
      return install_quickjs;
    case Tool::Ffmpeg:
      return install_ffmpeg;
  }
  return install_ytdlp;
}

Result<fs::path> run_installer(Tool tool, const ToolSources& sources) {
  if (sources.progress) sources.progress({.tool = tool, .received = 0, .total = std::nullopt});
  return installer(tool)(sources);
}

Result<fs::path> install_shared(Tool tool, const ToolSources& sources) {
  return flights().run(flight_key(tool, sources), [&] { return run_installer(tool, sources); });
}

// Installs the tool unless it is present; a call that overlaps a running install of it
// waits for that one instead of downloading again.
Result<fs::path> install_if_missing(Tool tool, const ToolSources& sources) {
  auto path = tool_path(tool, sources.profile);
  if (!path) return std::unexpected(path.error());
  return flights().run(
      flight_key(tool, sources), [&] { return run_installer(tool, sources); },
      [&]() -> std::optional<Result<fs::path>> {
        if (is_present(*path)) return Result<fs::path>(*path);
        return std::nullopt;
      });
}

Status record_last_updated() {
  return storage::update_settings(
      [](storage::Settings& settings) { settings.last_updated = Timestamp::now(); });
}

}  // namespace

size_t shared_install_waits() {
  return flights().joined();
}

Result<std::string> download_bytes(const http::Client& client, std::string_view url,
                                   const std::function<Error(int status)>& status_failure,
                                   uint64_t max_bytes, const ByteProgress& on_bytes) {
  std::string body;
  std::optional<uint64_t> announced;
  bool reached_total = false;
  auto head = client.get_to(
      url,
      [&](std::string_view chunk) -> Status {
        body.append(chunk);
        reached_total = announced == body.size();
        if (on_bytes) on_bytes(body.size(), announced);
        return {};
      },
      // The client has refused a length past the limit, so this reservation is bounded.
      [&](uint64_t length) {
        announced = length;
        body.reserve(static_cast<size_t>(length));
      },
      max_bytes);
  if (!head) return std::unexpected(head.error());
  if (!head->success()) return std::unexpected(status_failure(head->status));
  if (on_bytes && !reached_total) on_bytes(body.size(), body.size());
  return body;
}

Status write_tool_file(const fs::path& path, std::string_view bytes, unsigned mode) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fail_os(ec);
  return platform::write_file_atomically(path, bytes, mode);
}

Result<fs::path> download_ytdlp(const ToolSources& sources) {
  return install_shared(Tool::Ytdlp, sources);
}

Result<fs::path> download_quickjs(const ToolSources& sources) {
  return install_shared(Tool::Quickjs, sources);
}

Result<fs::path> download_ffmpeg(const ToolSources& sources) {
  return install_shared(Tool::Ffmpeg, sources);
}

Status init_ytdlp(const ToolSources& sources) {
  if (check_binaries(sources.profile)) return {};
  for (const Tool tool : {Tool::Ytdlp, Tool::Quickjs, Tool::Ffmpeg}) {
    if (auto installed = install_if_missing(tool, sources); !installed) {
      // The page words the tool's own failure; the prefix stays in the text alone.
      const Error& failure = installed.error();
      return std::unexpected(Error(std::string(kInitPrefix) + failure.message(), failure.code(),
                                   failure.params(), failure.detail()));
    }
  }
  return {};
}

Result<std::string> update_ytdlp(const ToolSources& sources) {
  auto path = tool_path(Tool::Ytdlp, sources.profile);
  if (!path) return std::unexpected(path.error());
  if (!is_present(*path)) {
    if (auto installed = download_ytdlp(sources); !installed)
      return std::unexpected(installed.error());
    return std::string("yt-dlp 已全新下载");
  }
  platform::CaptureLimits limits;
  limits.timeout = sources.self_update_timeout;
  limits.timeout_message = std::string(kSelfUpdatePrefix) + "更新在 " +
                           duration_text(sources.self_update_timeout) + "内没有结束";
  limits.timeout_code = std::string(kSelfUpdateTimeoutCode);
  limits.timeout_params = {{"seconds", seconds_param(sources.self_update_timeout)}};
  std::vector<std::string> args = {"-U"};
  if (!sources.proxy.empty()) args.insert(args.end(), {"--proxy", sources.proxy});
  auto run = platform::run_captured({*path, std::move(args)}, limits);
  if (!run) return std::unexpected(run.error());
  if (!run->status.success()) {
    const std::string output = decode_utf8_lossy(run->err);
    return std::unexpected(tool_error(std::string(kSelfUpdatePrefix) + output,
                                      kSelfUpdateFailedCode, {{"output", output}}));
  }
  if (auto recorded = record_last_updated(); !recorded) return std::unexpected(recorded.error());
  return std::string("yt-dlp 已更新");
}

Result<std::string> update_quickjs(const ToolSources& sources) {
  if (auto installed = download_quickjs(sources); !installed)
    return std::unexpected(installed.error());
  return std::string("QuickJS 已更新/安装");
}

Result<std::string> update_ffmpeg(const ToolSources& sources) {
  auto path = tool_path(Tool::Ffmpeg, sources.profile);
  if (!path) return std::unexpected(path.error());
  const bool was_present = is_present(*path);
  if (auto installed = download_ffmpeg(sources); !installed)
    return std::unexpected(installed.error());
  if (!was_present) return std::string("FFmpeg 已安装");
  if (auto recorded = record_last_updated(); !recorded) return std::unexpected(recorded.error());
  return std::string("FFmpeg 已更新");
}

std::optional<ReleaseAsset> choose_ffmpeg_asset(const Json& release,
                                                const platform::ToolProfile& profile) {
  if (!release.is_object()) return std::nullopt;
  const auto assets = release.find("assets");
  if (assets == release.end() || !assets->is_array()) return std::nullopt;

  struct Candidate {
    ReleaseAsset asset;
    std::string lower_name;
  };
  std::vector<Candidate> candidates;
  for (const Json& item : *assets) {
    if (!item.is_object()) continue;
    const auto name = item.find("name");
    const auto url = item.find("browser_download_url");
    if (name == item.end() || !name->is_string() || url == item.end() || !url->is_string())
      continue;
    const std::string text = name->get<std::string>();
    candidates.push_back({{text, url->get<std::string>()}, to_lower_unicode(text)});
  }

  const auto is_archive = [&](const std::string& lower) {
    return lower.ends_with(profile.ffmpeg_archive_suffix) && !contains(lower, "shared");
  };
  const auto is_system_gpl_build = [&](const std::string& lower) {
    return is_archive(lower) && contains(lower, profile.ffmpeg_system_mark) &&
           contains(lower, "gpl");
  };
  for (const auto& rule : {std::function<bool(const std::string&)>(is_system_gpl_build),
                           std::function<bool(const std::string&)>(is_archive)}) {
    for (const Candidate& candidate : candidates) {
      if (rule(candidate.lower_name)) return candidate.asset;
    }
  }
  return std::nullopt;
}

std::string ytdlp_url(const ToolSources& sources) {
  return sources.config.ytdlp_release_origin + "/yt-dlp/yt-dlp/releases/latest/download/" +
         percent_encode(sources.profile.ytdlp_asset);
}

std::string quickjs_latest_url(const ToolSources& sources) {
  return sources.config.quickjs_release_origin + "/quickjs/binary_releases/LATEST.json";
}

std::string quickjs_archive_url(const ToolSources& sources, std::string_view version) {
  const std::string name =
      std::string(sources.profile.quickjs_archive_prefix) + std::string(version) + ".zip";
  return sources.config.quickjs_release_origin + "/quickjs/binary_releases/" + percent_encode(name);
}

std::string ffmpeg_release_url(const ToolSources& sources) {
  return sources.config.github_api_origin + "/repos/" +
         percent_encode(sources.config.ffmpeg_builds_owner) + "/FFmpeg-Builds/releases/latest";
}

}  // namespace vidlark::helper_tools

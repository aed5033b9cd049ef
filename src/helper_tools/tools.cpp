#include "helper_tools/tools.hpp"

#include <chrono>

#include "helper_tools/tool_errors.hpp"
#include "storage/store.hpp"
#include "util/utf8.hpp"

namespace vidlark::helper_tools {
namespace {

namespace fs = std::filesystem;
using platform::ToolProfile;

Result<platform::CapturedOutput> run_probe(const fs::path& program, std::string_view argument,
                                           std::string_view tool_name, const ProbeLimits& limits) {
  return platform::run_captured({program, {std::string(argument)}},
                                {.timeout = limits.timeout,
                                 .timeout_message = std::string(tool_name) + " 的版本查询在 " +
                                                    duration_text(limits.timeout) + "内没有结束",
                                 .timeout_code = std::string(kProbeTimeoutCode),
                                 .timeout_params = {{"tool", std::string(tool_name)},
                                                    {"seconds", seconds_param(limits.timeout)}},
                                 .max_bytes = limits.max_output_bytes});
}

}  // namespace

std::string_view tool_file_name(Tool tool, const ToolProfile& profile) {
  switch (tool) {
    case Tool::Ytdlp:
      return profile.ytdlp_file;
    case Tool::Quickjs:
      return profile.quickjs_file;
    case Tool::Ffmpeg:
      return profile.ffmpeg_file;
  }
  return {};
}

Result<fs::path> get_bin_dir() {
  auto app_dir = storage::get_app_dir();
  if (!app_dir) return std::unexpected(app_dir.error());
  fs::path bin = *app_dir / "bin";
  std::error_code ec;
  if (fs::is_directory(bin, ec)) return bin;
  fs::create_directories(bin, ec);
  if (ec) return fail_os(ec);
  return bin;
}

Result<fs::path> tool_path(Tool tool, const ToolProfile& profile) {
  auto bin = get_bin_dir();
  if (!bin) return std::unexpected(bin.error());
  return *bin / tool_file_name(tool, profile);
}

Result<fs::path> get_quickjs_path(const ToolProfile& profile) {
  return tool_path(Tool::Quickjs, profile);
}

Result<fs::path> get_ffmpeg_path(const ToolProfile& profile) {
  return tool_path(Tool::Ffmpeg, profile);
}

bool is_present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool check_binaries(const ToolProfile& profile) {
  for (const Tool tool : {Tool::Ytdlp, Tool::Quickjs, Tool::Ffmpeg}) {
    auto path = tool_path(tool, profile);
    if (!path || !is_present(*path)) return false;
  }
  return true;
}

std::string_view first_line(std::string_view text) {
  const auto newline = text.find('\n');
  if (newline == std::string_view::npos) return text;
  std::string_view line = text.substr(0, newline);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string ytdlp_version_text(const platform::CapturedOutput& probe) {
  if (!probe.status.success()) return std::string(kUnknown);
  return std::string(trim_unicode_whitespace(decode_utf8_lossy(probe.out)));
}

std::string ffmpeg_version_text(const platform::CapturedOutput& probe) {
  if (!probe.status.success()) return std::string(kNotInstalled);
  const std::string& banner = probe.out.empty() ? probe.err : probe.out;
  const std::string line = decode_utf8_lossy(first_line(banner));
  const std::string_view trimmed = trim_unicode_whitespace(line);
  return trimmed.empty() ? std::string(kNotInstalled) : std::string(trimmed);
}

namespace {

// Absent tools answer without starting anything; a present one is run with its probe
// argument and its output read by `interpret`.
Result<std::string> probe_version(Tool tool, const ToolProfile& profile, const ProbeLimits& limits,
                                  std::string_view argument, std::string_view display_name,
                                  std::string (*interpret)(const platform::CapturedOutput&)) {
  auto path = tool_path(tool, profile);
  if (!path) return std::unexpected(path.error());
  if (!is_present(*path)) return std::string(kNotInstalled);
  auto probe = run_probe(*path, argument, display_name, limits);
  if (!probe) return std::unexpected(probe.error());
  return interpret(*probe);
}

}  // namespace

Result<std::string> get_ytdlp_version(const ToolProfile& profile, const ProbeLimits& limits) {
  return probe_version(Tool::Ytdlp, profile, limits, "--version", "yt-dlp", ytdlp_version_text);
}

Result<std::string> get_ffmpeg_version(const ToolProfile& profile, const ProbeLimits& limits) {
  return probe_version(Tool::Ffmpeg, profile, limits, "-version", "FFmpeg", ffmpeg_version_text);
}

Result<std::string> get_quickjs_version(const ToolProfile& profile) {
  auto path = tool_path(Tool::Quickjs, profile);
  if (!path) return std::unexpected(path.error());
  return std::string(is_present(*path) ? kInstalled : kNotInstalled);
}

std::string duration_text(std::chrono::milliseconds duration) {
  using namespace std::chrono;
  if (duration.count() % 60000 == 0)
    return std::to_string(duration_cast<minutes>(duration).count()) + " 分钟";
  if (duration.count() % 1000 == 0)
    return std::to_string(duration_cast<seconds>(duration).count()) + " 秒";
  return std::to_string(duration.count()) + " 毫秒";
}

}  // namespace vidlark::helper_tools

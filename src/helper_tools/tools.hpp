#pragma once

// Where the external tools live and what the pages are told about them.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/process.hpp"
#include "platform/profile.hpp"
#include "util/error.hpp"

namespace vidlark::helper_tools {

enum class Tool { Ytdlp, Quickjs, Ffmpeg };

std::string_view tool_file_name(Tool tool, const platform::ToolProfile& profile);

// The tool folder, `bin` in the data folder; created (with its parents) when missing.
Result<std::filesystem::path> get_bin_dir();

// The tool folder joined with the tool's file name.
Result<std::filesystem::path> tool_path(
    Tool tool, const platform::ToolProfile& profile = platform::native_profile());
Result<std::filesystem::path> get_quickjs_path(
    const platform::ToolProfile& profile = platform::native_profile());
Result<std::filesystem::path> get_ffmpeg_path(
    const platform::ToolProfile& profile = platform::native_profile());

// Anything under the tool's name counts, even an empty file or a folder.
bool is_present(const std::filesystem::path& path);

// True only when all three tools are present; never fails.
bool check_binaries(const platform::ToolProfile& profile = platform::native_profile());

// Bounds on one version probe, so that a hung or chatty tool cannot hold its caller.
struct ProbeLimits {
  // Past it the tool and everything it started are killed.
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  size_t max_output_bytes = 64 * 1024;  // kept of each stream
};

// The answers of the version commands: display texts, or an error text.
Result<std::string> get_ytdlp_version(
    const platform::ToolProfile& profile = platform::native_profile(),
    const ProbeLimits& limits = {});
Result<std::string> get_ffmpeg_version(
    const platform::ToolProfile& profile = platform::native_profile(),
    const ProbeLimits& limits = {});
Result<std::string> get_quickjs_version(
    const platform::ToolProfile& profile = platform::native_profile());

// How a finished probe reads.
std::string ytdlp_version_text(const platform::CapturedOutput& probe);
std::string ffmpeg_version_text(const platform::CapturedOutput& probe);

// The text before the first "\n", without a "\r" right before it; all of it without "\n".
std::string_view first_line(std::string_view text);

// A time limit as the messages name it: "30 秒", "5 分钟", "300 毫秒".
std::string duration_text(std::chrono::milliseconds duration);

// The version commands' fixed answers; everything else they answer is the tool's own text.
// The pages turn answers into tool states in one place (ui/src/lib/tools.ts).
inline constexpr std::string_view kNotInstalled = "未安装";
inline constexpr std::string_view kUnknown = "未知";      // present, but its version query failed
inline constexpr std::string_view kInstalled = "已安装";  // QuickJS, which is not asked

}  // namespace vidlark::helper_tools

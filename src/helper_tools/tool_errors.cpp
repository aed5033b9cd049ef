#include "helper_tools/tool_errors.hpp"

namespace vidlark::helper_tools {

const std::map<std::string, std::set<std::string>>& tool_error_codes() {
  static const std::map<std::string, std::set<std::string>> codes = {
      {std::string(kDownloadStatusCode), {"tool", "status"}},
      {std::string(kQuickjsInfoCode), {}},
      {std::string(kFfmpegInfoCode), {}},
      {std::string(kNoFfmpegAssetCode), {"system"}},
      {std::string(kFfmpegDownloadCode), {}},
      {std::string(kMemberMissingCode), {"member"}},
      {std::string(kFfmpegMemberMissingCode), {}},
      {std::string(kSelfUpdateFailedCode), {"output"}},
      {std::string(kSelfUpdateTimeoutCode), {"seconds"}},
      {std::string(kProbeTimeoutCode), {"tool", "seconds"}},
  };
  return codes;
}

std::string seconds_param(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    std::string digits = std::to_string(fraction);
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

}  // namespace vidlark::helper_tools

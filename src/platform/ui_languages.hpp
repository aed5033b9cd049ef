#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::platform {

// The user's UI languages as BCP 47 tags, most wanted first ("zh-CN", "zh", "en"), from POSIX
// locale names as glib reads them out of LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// ("zh_CN.UTF-8", "zh_CN", "zh", "C"). The C and POSIX locales name no language.
std::vector<std::string> language_tags(std::span<const std::string_view> locale_names);

}  // namespace vidlark::platform

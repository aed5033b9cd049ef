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

// The user's interface languages as the system names them, most preferred first: on Linux
// LANGUAGE's list, then LC_ALL, LC_MESSAGES and LANG ("zh_CN.UTF-8"); on Windows the user's
// preferred UI languages ("zh-CN", "en-US"). Unset and empty ones are left out.
std::vector<std::string> ui_languages();

}  // namespace vidlark::platform

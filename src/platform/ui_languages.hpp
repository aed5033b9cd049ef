#pragma once

// The user's interface languages as the system names them, most preferred first: on Linux
// LANGUAGE's list, then LC_ALL, LC_MESSAGES and LANG ("zh_CN.UTF-8"); on Windows the user's
// preferred UI languages ("zh-CN", "en-US"). Unset and empty ones are left out.

#include <string>
#include <vector>

namespace vidlark::platform {

std::vector<std::string> ui_languages();

}  // namespace vidlark::platform

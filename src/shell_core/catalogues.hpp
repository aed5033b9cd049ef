#pragma once

// The catalogues of locales/, compiled into the executable by the build (catalogues.cpp.in),
// so that no text file is read at run time and none can go missing beside the program.

#include <string_view>

namespace vidlark::shell_core::detail {

extern const std::string_view kChineseCatalogue;
extern const std::string_view kEnglishCatalogue;

}  // namespace vidlark::shell_core::detail

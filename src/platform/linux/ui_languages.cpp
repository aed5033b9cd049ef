#include "platform/ui_languages.hpp"

#include <cstdlib>
#include <string_view>

namespace vidlark::platform {

std::vector<std::string> ui_languages() {
  std::vector<std::string> languages;
  const auto add = [&](std::string_view name) {
    if (!name.empty()) languages.emplace_back(name);
  };
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest = list;
    for (size_t colon; (colon = rest.find(':')) != std::string_view::npos;
         rest.remove_prefix(colon + 1))
      add(rest.substr(0, colon));
    add(rest);
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable)) add(value);
  }
  return languages;
}

}  // namespace vidlark::platform

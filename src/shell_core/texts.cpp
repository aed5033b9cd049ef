#include "shell_core/texts.hpp"

namespace vidlark::shell_core::texts {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  auto value = values.begin();
  for (size_t at = 0; at < pattern.size();) {
    const size_t slot = pattern.find("{}", at);
    if (slot == std::string_view::npos || value == values.end()) {
      text += pattern.substr(at);
      break;
    }
    text += pattern.substr(at, slot - at);
    text += *value++;
    at = slot + 2;
  }
  return text;
}

}  // namespace vidlark::shell_core::texts

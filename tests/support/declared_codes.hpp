#pragma once

// The failure codes the pages declare (protocol.json's `errorCodes`), for a test that holds an
// area's codes against them, where the including target defines VIDLARK_PROTOCOL_FILE.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "support/temp_profile.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace vidlark::testing {

using CodeParams = std::map<std::string, std::set<std::string>>;

#ifdef VIDLARK_PROTOCOL_FILE
// The declared codes that start with `prefix` ("tools."), each with its param names.
inline CodeParams declared_codes(std::string_view prefix) {
  CodeParams declared;
  auto protocol = parse_json(read_text(VIDLARK_PROTOCOL_FILE));
  if (!protocol) return declared;
  for (const auto& [code, params] : protocol->at("errorCodes").at("codes").items()) {
    if (!code.starts_with(prefix)) continue;
    auto& names = declared[code];
    for (const auto& name : params) names.insert(name.get<std::string>());
  }
  return declared;
}
#endif

inline std::set<std::string> param_names(const ErrorParams& params) {
  std::set<std::string> names;
  for (const auto& [name, value] : params) names.insert(name);
  return names;
}

}  // namespace vidlark::testing

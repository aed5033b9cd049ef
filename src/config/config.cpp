#include "config/config.hpp"

#include "util/json.hpp"

namespace vidlark {

Result<Config> apply_config_overrides(Config base, std::string_view json_text) {
  const auto parsed = parse_json(json_text);
  if (!parsed) return fail("configuration is not valid JSON: " + parsed.error().message());
  const Json& json = *parsed;
  if (!json.is_object()) return fail("configuration must be a JSON object");
  for (const auto& [key, value] : json.items()) {
    std::string* text = key == "ytdlp_release_origin"     ? &base.ytdlp_release_origin
                        : key == "quickjs_release_origin" ? &base.quickjs_release_origin
                        : key == "github_api_origin"      ? &base.github_api_origin
                        : key == "ffmpeg_builds_owner"    ? &base.ffmpeg_builds_owner
                        : key == "thumbnail_host"         ? &base.thumbnail_host
                        : key == "sponsorblock_api"       ? &base.sponsorblock_api
                        : key == "login_manager_bus"      ? &base.login_manager_bus
                                                          : nullptr;
    if (text) {
      if (!value.is_string()) return fail("configuration member `" + key + "` must be a string");
      *text = value.get<std::string>();
    } else if (key == "ca_file") {
      if (value.is_null()) {
        base.ca_file.reset();
      } else if (value.is_string()) {
        base.ca_file = value.get<std::string>();
      } else {
        return fail("configuration member `ca_file` must be a string or null");
      }
    } else {
      return fail("unknown configuration member `" + key + "`");
    }
  }
  return base;
}

}  // namespace vidlark

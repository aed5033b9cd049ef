#include "shell_core/texts.hpp"

#include <algorithm>
#include <optional>

#include "shell_core/catalogues.hpp"
#include "util/json.hpp"

namespace vidlark::shell_core::texts {

namespace {

using Flat = std::map<std::string, std::string, std::less<>>;

void flatten_into(const Json& node, const std::string& prefix, Flat& flat) {
  for (const auto& [name, value] : node.items()) {
    const std::string key = prefix.empty() ? name : prefix + "." + name;
    if (value.is_object())
      flatten_into(value, key, flat);
    else if (value.is_string())
      flat.emplace(key, value.get<std::string>());
  }
}

Flat read_catalogue(std::string_view source) {
  Flat flat;
  if (auto json = parse_json(source); json && json->is_object()) flatten_into(*json, "", flat);
  return flat;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name of the placeholder opening at `at`, or empty when `{` opens none.
std::string_view placeholder_at(std::string_view text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && is_name_char(text[end])) ++end;
  if (end == at + 1 || end >= text.size() || text[end] != '}') return {};
  return text.substr(at + 1, end - at - 1);
}

}  // namespace

const Flat& catalogue(Language language) {
  static const Flat chinese = read_catalogue(detail::kChineseCatalogue);
  static const Flat english = read_catalogue(detail::kEnglishCatalogue);
  return language == Language::Chinese ? chinese : english;
}

// `pattern` with each placeholder that `value_of` knows filled in.
template <class Lookup>
static std::string fill_with(std::string_view pattern, const Lookup& value_of) {
  std::string filled;
  for (size_t at = 0; at < pattern.size();) {
    const size_t open = pattern.find('{', at);
    if (open == std::string_view::npos) {
      filled += pattern.substr(at);
      break;
    }
    filled += pattern.substr(at, open - at);
    const std::string_view name = placeholder_at(pattern, open);
    const std::optional<std::string_view> value = name.empty() ? std::nullopt : value_of(name);
    if (!value) {
      filled += '{';
      at = open + 1;
    } else {
      filled += *value;
      at = open + name.size() + 2;
    }
  }
  return filled;
}

std::string fill(std::string_view pattern, Values values) {
  return fill_with(pattern, [&](std::string_view name) -> std::optional<std::string_view> {
    const auto* value =
        std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    if (value == values.end()) return std::nullopt;
    return value->second;
  });
}

std::string fill_from(std::string_view pattern, const ValueMap& values) {
  return fill_with(pattern, [&](std::string_view name) -> std::optional<std::string_view> {
    const auto value = values.find(name);
    if (value == values.end()) return std::nullopt;
    return value->second;
  });
}

std::set<std::string> placeholders(std::string_view text) {
  std::set<std::string> names;
  for (size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    if (const auto name = placeholder_at(text, open); !name.empty()) names.emplace(name);
  }
  return names;
}

std::string text_in(Language language, std::string_view key, Values values) {
  for (const Language from : {language, Language::Chinese}) {
    const auto& texts = catalogue(from);
    if (const auto found = texts.find(key); found != texts.end())
      return fill(found->second, values);
  }
  return std::string(key);
}

std::string text(std::string_view key, Values values) {
  return text_in(current_language(), key, values);
}

std::string text_filled(std::string_view key, const ValueMap& values) {
  for (const Language from : {current_language(), Language::Chinese}) {
    const auto& texts = catalogue(from);
    if (const auto found = texts.find(key); found != texts.end())
      return fill_from(found->second, values);
  }
  return std::string(key);
}

}  // namespace vidlark::shell_core::texts

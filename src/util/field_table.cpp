#include "util/field_table.hpp"

#include <algorithm>

namespace vidlark::fields {

Codec<std::string> text() {
  return {schema::string(),
          [](const Json& value) { return std::optional(value.get<std::string>()); },
          [](const std::string& value) { return Json(value); }};
}

Codec<bool> flag() {
  return {schema::boolean(), [](const Json& value) { return std::optional(value.get<bool>()); },
          [](const bool& value) { return Json(value); }};
}

Codec<double> number() {
  return {schema::number(), [](const Json& value) { return std::optional(value.get<double>()); },
          [](const double& value) { return Json(value); }};
}

Codec<Timestamp> time() {
  return {schema::timestamp(),
          [](const Json& value) { return parse_rfc3339(value.get_ref<const std::string&>()); },
          [](const Timestamp& value) { return Json(format_rfc3339(value)); }};
}

Codec<std::vector<std::string>> texts() {
  return {schema::array_of(schema::string()),
          [](const Json& value) { return std::optional(value.get<std::vector<std::string>>()); },
          [](const std::vector<std::string>& value) { return Json(value); }};
}

namespace {

bool is_named(std::span<const std::string_view> names, const std::string& name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

Codec<std::string> text_of(std::span<const std::string_view> names) {
  return {schema::string(),
          [names](const Json& value) -> std::optional<std::string> {
            auto name = value.get<std::string>();
            if (!is_named(names, name)) return std::nullopt;
            return name;
          },
          [](const std::string& value) { return Json(value); }};
}

Codec<std::vector<std::string>> texts_of(std::span<const std::string_view> names) {
  return {schema::array_of(schema::string()),
          [names](const Json& value) {
            std::vector<std::string> known;
            for (const auto& name : value) {
              if (is_named(names, name.get_ref<const std::string&>()))
                known.push_back(name.get<std::string>());
            }
            return std::optional(std::move(known));
          },
          [](const std::vector<std::string>& value) { return Json(value); }};
}

bool fits(const Json& value, const schema::Type& type) {
  switch (type.kind) {
    case schema::Kind::String:
      return value.is_string();
    case schema::Kind::Bool:
      return value.is_boolean();
    case schema::Kind::Number:
      return value.is_number();
    case schema::Kind::Timestamp:
      return value.is_string() && parse_rfc3339(value.get_ref<const std::string&>()).has_value();
    case schema::Kind::Array:
      return value.is_array() && std::ranges::all_of(value, [&](const Json& item) {
               return fits(item, *type.element);
             });
    case schema::Kind::Record:
      return value.is_object() && std::ranges::all_of(type.fields, [&](const schema::Field& field) {
               const auto it = value.find(field.name);
               return it == value.end() || fits(*it, *field.type);
             });
  }
  return false;
}

}  // namespace vidlark::fields

#include "downloader/file_name_budget.hpp"

#include <algorithm>

namespace vidlark::downloader {
namespace {

// Held by the room for the suffixes, so neither cut nor counted.
constexpr std::string_view kExtension = ".%(ext)s";

// The shortest share a field is cut to, however little room the folder leaves.
constexpr unsigned kMinFieldBytes = 16;

unsigned path_units(const platform::ToolProfile& system, std::string_view path) {
  if (!system.paths_count_utf16_units) return static_cast<unsigned>(path.size());
  unsigned units = 0;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // each code point starts once
    if ((byte & 0xF8) == 0xF0) ++units;  // and one past U+FFFF takes a surrogate pair
  }
  return units;
}

std::string_view without_trailing_backslashes(std::string_view folder) {
  while (folder.ends_with('\\')) folder.remove_suffix(1);
  return folder;
}

}  // namespace

unsigned file_name_budget(const platform::ToolProfile& system, std::string_view folder) {
  const unsigned by_name = system.max_file_name - kFileNameSuffixRoom;
  // The folder, the separator, the name and its suffixes together.
  const unsigned taken = path_units(system, folder) + 1 + kFileNameSuffixRoom;
  const unsigned by_path = system.max_path > taken ? system.max_path - taken : 0;
  return std::max(std::min(by_name, by_path), kMinFieldBytes);
}

BoundedFileName bound_file_name(std::string_view name_template, unsigned budget) {
  struct Part {
    size_t at, size;
    std::string field;
  };
  std::vector<Part> plain_fields;
  size_t literal_bytes = 0;
  for (size_t i = 0; i < name_template.size(); ++i) {
    if (name_template.compare(i, 2, "%%") == 0) {
      ++literal_bytes;
      ++i;
      continue;
    }
    if (name_template.compare(i, 2, "%(") == 0) {
      const size_t close = name_template.find(")s", i + 2);
      const std::string_view field =
          close == std::string_view::npos ? "" : name_template.substr(i + 2, close - i - 2);
      if (!field.empty() && field.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                                std::string_view::npos) {
        plain_fields.push_back({i, close + 2 - i, std::string(field)});
        i = close + 1;
        continue;
      }
    }
    ++literal_bytes;
  }
  BoundedFileName bounded{std::string(name_template), {}};
  if (plain_fields.empty()) return bounded;
  const size_t room = budget > literal_bytes ? budget - literal_bytes : 0;
  const size_t share = std::max<size_t>(room / plain_fields.size(), kMinFieldBytes);
  // From the back, so the earlier positions stay valid.
  for (auto part = plain_fields.rbegin(); part != plain_fields.rend(); ++part) {
    bounded.name_template.replace(part->at, part->size,
                                  "%(" + part->field + ")." + std::to_string(share) + "B");
  }
  for (const auto& part : plain_fields) {
    if (std::find(bounded.fields.begin(), bounded.fields.end(), part.field) == bounded.fields.end())
      bounded.fields.push_back(part.field);
  }
  return bounded;
}

namespace {

// The user's template with its name cut to the budget; its extension stays as it is.
BoundedFileName bounded_name(std::string_view folder, std::string_view name_template,
                             const platform::ToolProfile& system) {
  const bool extended = name_template.ends_with(kExtension);
  if (extended) name_template.remove_suffix(kExtension.size());
  auto bounded = bound_file_name(name_template, file_name_budget(system, folder));
  if (extended) bounded.name_template += kExtension;
  return bounded;
}

}  // namespace

std::string output_template(std::string_view output_path, std::string_view name_template,
                            const platform::ToolProfile& system) {
  const std::string_view folder = without_trailing_backslashes(output_path);
  return std::string(folder) + "/" + bounded_name(folder, name_template, system).name_template;
}

std::vector<std::string> file_name_arguments(std::string_view output_path,
                                             std::string_view name_template,
                                             const platform::ToolProfile& system) {
  std::vector<std::string> args = {"-o", output_template(output_path, name_template, system)};
  // Each field takes its file-name-safe form ("S") before the template cuts it.
  const auto bounded =
      bounded_name(without_trailing_backslashes(output_path), name_template, system);
  std::string fields;
  for (const auto& field : bounded.fields) {
    args.insert(args.end(), {"--parse-metadata", "%(" + field + ")S:(?s)(?P<" + field + ">.+)"});
    fields += (fields.empty() ? "" : ",") + field;
  }
  // A name of dots alone has no extension to Python, so every step that rewrites the file
  // (embedding, cutting) would name its temporary file without one and FFmpeg refuses it.
  if (!fields.empty())
    args.insert(args.end(), {"--replace-in-metadata", fields, R"(^\.(?=\.*$))", "_"});
  return args;
}

}  // namespace vidlark::downloader

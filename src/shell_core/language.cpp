#include "shell_core/language.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/ui_languages.hpp"
#include "storage/store.hpp"
#include "util/json.hpp"

namespace vidlark::shell_core {

namespace {

std::atomic<Language> chosen{Language::Chinese};

// "zh_CN.UTF-8@x" → "zh", "en-GB" → "en", "C.UTF-8" → "c".
std::string primary_subtag(std::string_view name) {
  std::string subtag;
  for (const char c : name) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    subtag += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return subtag;
}

std::optional<Language> catalogue_for(std::string_view name) {
  const std::string subtag = primary_subtag(name);
  if (subtag == "zh") return Language::Chinese;
  // The C locale is the untranslated one: English.
  if (subtag == "en" || subtag == "c" || subtag == "posix") return Language::English;
  return std::nullopt;
}

}  // namespace

Language resolve_language(std::string_view setting, std::span<const std::string> system_languages) {
  if (setting == "zh-CN") return Language::Chinese;
  if (setting == "en") return Language::English;
  for (const auto& name : system_languages) {
    if (const auto language = catalogue_for(name)) return *language;
  }
  return Language::English;
}

std::string_view language_tag(Language language) {
  return language == Language::Chinese ? "zh-CN" : "en";
}

void set_language(std::string_view setting) {
  chosen.store(resolve_language(setting, platform::ui_languages()), std::memory_order_relaxed);
}

Language current_language() {
  return chosen.load(std::memory_order_relaxed);
}

// Read as it lies, never moved aside: a start and a close must not fail on the file.
std::string stored_setting_text(std::string_view member, std::string fallback) {
  const auto folder = storage::get_app_dir();
  if (!folder) return fallback;
  std::ifstream in(*folder / "settings.json", std::ios::binary);
  if (!in) return fallback;
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  const auto json = parse_json(content);
  if (!json || !json->is_object()) return fallback;
  const auto found = json->find(member);
  if (found == json->end() || !found->is_string()) return fallback;
  return found->get<std::string>();
}

std::string stored_language_setting() {
  return stored_setting_text("language", "system");
}

}  // namespace vidlark::shell_core

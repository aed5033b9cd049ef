#include "shell_core/language.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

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

bool is_chinese(std::string_view name) {
  return primary_subtag(name) == "zh";
}

}  // namespace

Language resolve_language(std::string_view setting, std::span<const std::string> system_languages) {
  if (setting == "zh-CN") return Language::Chinese;
  if (setting == "en") return Language::English;
  // Any Chinese among the user's languages wins, wherever it stands: the pages decide the
  // same way, so the splash, the native boxes and the main page never disagree.
  return std::ranges::any_of(system_languages, [](const auto& name) { return is_chinese(name); })
             ? Language::Chinese
             : Language::English;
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

#pragma once

// Which language the native surfaces speak: the `language` setting ("system", "zh-CN",
// "en"), where "system" follows the user's UI languages. Chosen once at start and again
// whenever the settings are saved; every text looked up afterwards is in the new language.

#include <span>
#include <string>
#include <string_view>

namespace vidlark::shell_core {

enum class Language { Chinese, English };

// The setting's value as a language. For "system" (and any value not known), the first of
// `system_languages` (most preferred first: "zh_CN.UTF-8", "zh-Hant-TW", "en_GB", "C") that
// is Chinese or English decides; any Chinese is Chinese, and none of either is English.
Language resolve_language(std::string_view setting, std::span<const std::string> system_languages);

// "zh-CN" or "en": the catalogues' and the pages' name of it.
std::string_view language_tag(Language language);

// Any thread. Resolves `setting` against the system's languages.
void set_language(std::string_view setting);
Language current_language();

// settings.json's `language` member, or "system" when there is none (no file, an older file
// without the member, a file that does not read as JSON): a start never fails on it.
std::string stored_language_setting();

// A text member of settings.json as the file holds it, or `fallback` when there is none.
std::string stored_setting_text(std::string_view member, std::string fallback);

}  // namespace vidlark::shell_core

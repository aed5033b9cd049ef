#pragma once

// Every text of the shells' native surfaces that a person reads, looked up by key in the
// catalogues of locales/ (nested-key JSON, one file per language, the same format as the
// pages' catalogues). A `{name}` in a text is filled in from the values given with it; the
// texts are never used as a format string.

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "shell_core/language.hpp"

namespace vidlark::shell_core::texts {

using Values = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The text of `key` ("close.heading") in the current language. A key that language lacks
// falls back to Chinese, the catalogues' source, and then to the key itself.
std::string text(std::string_view key, Values values = {});
std::string text_in(Language language, std::string_view key, Values values = {});

// `pattern` with each `{name}` of `values` filled in; a placeholder without a value stays.
std::string fill(std::string_view pattern, Values values);

// The same for values that come with a request (a notification's).
using ValueMap = std::map<std::string, std::string, std::less<>>;
std::string text_filled(std::string_view key, const ValueMap& values);
std::string fill_from(std::string_view pattern, const ValueMap& values);

// A catalogue as flat keys ("close.heading") and their texts; empty when it does not read.
const std::map<std::string, std::string, std::less<>>& catalogue(Language language);

// The names of the placeholders in `text`: "{count} of {total}" → {"count", "total"}.
std::set<std::string> placeholders(std::string_view text);

}  // namespace vidlark::shell_core::texts

#include "platform/ui_languages.hpp"

#include <windows.h>

#include <cwchar>

#include "platform/windows/wide.hpp"

namespace vidlark::platform {

std::vector<std::string> ui_languages() {
  ULONG count = 0;
  ULONG size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
    return {};
  std::wstring names(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) return {};
  // A list of names each ending in a NUL, the list itself in a second one.
  std::vector<std::string> languages;
  for (const wchar_t* name = names.c_str(); *name; name += std::wcslen(name) + 1)
    languages.push_back(narrow(name));
  return languages;
}

}  // namespace vidlark::platform

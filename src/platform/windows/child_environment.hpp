#pragma once

// The environment the tools run in: this process's own, with Python's standard streams set
// to UTF-8. Every tool's output is read as UTF-8, but a Python program (yt-dlp) writes to a
// pipe in the ANSI code page unless told otherwise, which garbles every character outside
// that page (a Chinese title on an English-language system) and names files that do not
// exist.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace vidlark::platform::windows {

inline constexpr std::wstring_view kPythonIoEncoding = L"PYTHONIOENCODING=utf-8";

// `entries` ("NAME=value", as an environment block lists them) with PYTHONIOENCODING in
// place of any setting of it, whatever its case, and everything else as it was.
inline std::vector<std::wstring> with_utf8_python_io(std::vector<std::wstring> entries) {
  constexpr std::wstring_view name = L"PYTHONIOENCODING=";
  bool replaced = false;
  for (auto& entry : entries) {
    if (entry.size() >= name.size() &&
        CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                             static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
      entry = kPythonIoEncoding;
      replaced = true;
    }
  }
  if (!replaced) entries.emplace_back(kPythonIoEncoding);
  return entries;
}

// The entries of this process's environment block.
inline std::vector<std::wstring> current_environment() {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return entries;
  for (const wchar_t* entry = block; *entry; entry += std::wstring_view(entry).size() + 1)
    entries.emplace_back(entry);
  FreeEnvironmentStringsW(block);
  return entries;
}

// The block CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT: each entry ended by a NUL,
// and one more NUL after the last.
inline std::wstring environment_block(const std::vector<std::wstring>& entries) {
  std::wstring block;
  for (const auto& entry : entries) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace vidlark::platform::windows

#include "platform/arguments.hpp"

#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shellapi.h>

#include "platform/windows/wide.hpp"

namespace vidlark::platform {

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(windows::narrow(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace vidlark::platform

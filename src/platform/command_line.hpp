#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vidlark::platform {

// One Windows command line from a program and its arguments, quoted so that
// CommandLineToArgvW (and the C runtime's parser) give back exactly these strings.
// Works on UTF-8: every character the rules look at is ASCII.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace vidlark::platform

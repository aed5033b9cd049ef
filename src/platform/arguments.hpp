#pragma once

#include <string>
#include <vector>

namespace vidlark::platform {

// The arguments the program was started with, after its own name, as UTF-8. On Windows
// main() receives them in the ANSI code page, which turns every character outside it into
// "?", so they come from the UTF-16 command line instead, split by the system's own rules.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace vidlark::platform

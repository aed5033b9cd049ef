#include "platform/arguments.hpp"

namespace vidlark::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  if (argc < 1) return {};
  return {argv + 1, argv + argc};
}

}  // namespace vidlark::platform

#include "commands/dispatcher.hpp"

namespace vidlark::commands {

void register_tool_commands(CommandTable&) {}

}  // namespace vidlark::commands

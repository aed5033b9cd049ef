#include "commands/dispatcher.hpp"

namespace vidlark::commands {

void register_download_commands(CommandTable&) {}

}  // namespace vidlark::commands

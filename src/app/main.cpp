// The application: two windows over the embedded pages. It reads no arguments; a build
// made for WebDriver tests accepts only "--automation".

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/shell.hpp"

vidlark::shell::AssetTable ui_assets();

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  vidlark::shell::ShellOptions options;
  options.assets = ui_assets();
#ifdef VIDLARK_AUTOMATION
  options.automation = argc == 2 && std::string_view(argv[1]) == "--automation";
  // A driven copy must not hand its session over to one the user runs.
  options.single_instance = !options.automation;
#endif
  const int status = vidlark::shell::run_shell(std::move(options));
  // Closing the main window ends the process at once, also while downloads run.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

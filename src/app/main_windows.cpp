// The Windows application: two windows over the embedded pages. Its arguments are addresses
// for the page (vidlark URL…, vidlark --import FILE, a vidlark: link).

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/arguments.hpp"
#include "shell/shell.hpp"
#include "shell_core/language.hpp"

vidlark::bridge::AssetTable ui_assets();

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  vidlark::shell::ShellOptions options;
  options.assets = ui_assets();
  // Every box, even one shown before a window opens, is in the stored language.
  vidlark::shell_core::set_language(vidlark::shell_core::stored_language_setting());
  options.arguments = vidlark::platform::program_arguments(0, nullptr);
  const int status = vidlark::shell::run_shell(std::move(options));
  // Closing the main window ends the process at once, also while downloads run.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

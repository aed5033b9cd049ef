// The application: two windows over the embedded pages. Its arguments are addresses for
// the page (vidlark URL…, vidlark --import FILE, a vidlark: link); a build made for
// WebDriver tests first takes "--automation", optionally followed by "--config FILE" so a
// test can point the release hosts at a local server, then optionally "--single-instance".

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/arguments.hpp"
#include "shell/shell.hpp"
#include "shell_core/language.hpp"

vidlark::bridge::AssetTable ui_assets();

namespace {

#ifdef VIDLARK_AUTOMATION
// Exits with a message when the file cannot be read or holds a bad override: a test that
// meant to change the hosts must never run against the compiled-in ones.
vidlark::Config read_test_config(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "vidlark: cannot read %s\n", path);
    std::_Exit(2);
  }
  auto config = vidlark::apply_config_overrides({}, text.str());
  if (!config) {
    std::fprintf(stderr, "vidlark: %s: %s\n", path, config.error().message().c_str());
    std::_Exit(2);
  }
  return *config;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  vidlark::shell::ShellOptions options;
  options.assets = ui_assets();
  int first_address = 1;
#ifdef VIDLARK_AUTOMATION
  options.automation = argc >= 2 && std::string_view(argv[1]) == "--automation";
  if (options.automation) first_address = 2;
  if (options.automation && argc >= 4 && std::string_view(argv[2]) == "--config") {
    options.config = read_test_config(argv[3]);
    first_address = 4;
  }
  // A driven copy must not hand its session over to one the user runs; a test on a session
  // bus of its own may ask for the one instance anyway, to see a later start's hand-over.
  const bool asked_single = options.automation && first_address < argc &&
                            std::string_view(argv[first_address]) == "--single-instance";
  if (asked_single) ++first_address;
  options.single_instance = !options.automation || asked_single;
#endif
  // Every box, even one shown before a window opens, is in the stored language.
  vidlark::shell_core::set_language(vidlark::shell_core::stored_language_setting());
  const std::vector<std::string> args = vidlark::platform::program_arguments(argc, argv);
  options.arguments.assign(args.begin() + (first_address - 1), args.end());
  const int status = vidlark::shell::run_shell(std::move(options));
  // The shell has already settled running downloads (the close question); whatever task
  // still runs ends with the process.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

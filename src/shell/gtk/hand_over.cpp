// Addresses from outside the window: the command line of this start or of a later one,
// which GApplication hands to the running instance over the session bus (the bus is the
// user's own, so no other user's process reaches it). The page takes them when told.

#include "shell/gtk/gtk_shell.hpp"
#include "shell_core/received_links.hpp"
#include "util/events.hpp"

namespace vidlark::shell::gtk {
void Shell::receive_command_line(const std::vector<std::string>& args,
                                 const std::string& directory) {
  const links::Addresses addresses = shell_core::addresses_from_command_line(
      args, [&](const std::string& name) { return shell_core::read_import_file(directory, name); });
  const shell_core::HandOver step =
      shell_core::hand_over(addresses, shell_core::hidden_start(args));
  if (step.deliver) {
    received_links_.add(addresses);
    events_.emit(kLinksReceivedEvent, Json::object());
  }
  // This start's own command line: the windows are made, hidden for the start at login.
  if (!started_) {
    if (!step.show_main_window) windows_host_.start_hidden();
    activate();
    return;
  }
  if (step.show_main_window) activate();
}

commands::Answer Shell::take_received_links() {
  return received_links_.take();
}

int Shell::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self) {
  int count = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);
  const char* directory = g_application_command_line_get_cwd(command_line);
  static_cast<Shell*>(self)->receive_command_line(args, directory ? directory : "");
  return 0;
}

}  // namespace vidlark::shell::gtk

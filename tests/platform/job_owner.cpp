// Stands in for the application in the job-object case: starts its arguments as a tool is
// started (platform::Child) and reads the tool's output until it is killed.
//   vidlark-test-job-owner PROGRAM ARGS...

#include "platform/arguments.hpp"
#include "platform/process.hpp"
#include "util/paths.hpp"

int main(int argc, char** argv) {
  const auto args = vidlark::platform::program_arguments(argc, argv);
  if (args.empty()) return 2;
  vidlark::platform::CommandLine command{vidlark::path_from_utf8(args[0]),
                                         {args.begin() + 1, args.end()}};
  auto child = vidlark::platform::Child::spawn(command);
  if (!child) return 3;
  child->read_output([](vidlark::platform::Stream, std::string_view) {}, {});
  return child->wait() ? 0 : 4;
}

#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vidlark::testing {

// A child with its standard input and output on pipes, leading a process group of its own
// so that everything it starts (a display, a window manager, WebKit's helpers) can be ended
// together with kill(-pid, …). The environment is ours with `env` overriding by name.
struct GroupChild {
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
};

// Answers pid -1 (and no descriptors) when the child cannot be started.
GroupChild spawn_group_child(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& env);

}  // namespace vidlark::testing

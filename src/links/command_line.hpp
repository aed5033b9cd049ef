#pragma once

#include <string>
#include <vector>

#include "links/addresses.hpp"

namespace vidlark::links {

// What the arguments after the program's name ask for:
//   vidlark URL…              web addresses or vidlark: links
//   vidlark --import FILE     (or --import=FILE) a file of addresses, one a line
//   vidlark -- URL…           everything after "--" is an address, never an option
//   vidlark --hidden          the start at login: the window stays hidden behind the icon
// The registered link handlers pass the link after "--", so a link that breaks out of its
// quotes cannot smuggle an option in. Reading the files is the caller's part.
struct CommandLineRequest {
  // Addresses from the arguments themselves, checked; an unknown option or an --import
  // without a file name is listed among the refused.
  Addresses addresses;
  // In the order given; each one's text goes through parse_import_file.
  std::vector<std::string> import_files;
  // --hidden was given (before "--").
  bool hidden = false;
  // Nothing was asked for: a plain start.
  bool empty() const { return addresses.empty() && import_files.empty(); }
};

CommandLineRequest parse_command_line(const std::vector<std::string>& args);

}  // namespace vidlark::links

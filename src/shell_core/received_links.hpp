#pragma once

// Addresses that reach a running application from outside its window: the command line of
// a later start (vidlark URL…, --import FILE, a vidlark: link from a browser). They wait
// here until the main page takes them; the page then analyses them, and nothing downloads
// until the user starts it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "links/addresses.hpp"
#include "util/json.hpp"

namespace vidlark::shell_core {

// An import file larger than this is refused unread: thousands of addresses fit in it.
inline constexpr std::size_t kMaxImportFileBytes = 1 << 20;

// The file's text, or none when it cannot be read (or is larger than kMaxImportFileBytes).
using ReadImportFile = std::function<std::optional<std::string>(const std::string& name)>;

// An import file named on a command line given in `directory` (both UTF-8); none when it
// cannot be read or is larger than kMaxImportFileBytes.
std::optional<std::string> read_import_file(std::string_view directory, std::string_view name);

// The addresses a command line (the arguments after the program's name) brings, its import
// files read through `read`, each address checked as a typed one.
links::Addresses addresses_from_command_line(const std::vector<std::string>& args,
                                             const ReadImportFile& read);

// {"accepted": [address…], "refused": [{"text", "reason"}…]}, the reason as its stable code.
Json received_links_json(const links::Addresses& addresses);

// Whether a command line is the start at login's (--hidden, and no addresses or files: those
// want the window).
bool hidden_start(const std::vector<std::string>& args);

// What a later start's command line does in the running application.
struct HandOver {
  bool deliver = false;  // the page is told addresses wait for it
  // A later start means the user wants the window, unless it is the start at login's: that
  // one only found the application running. Addresses want the window all the same.
  bool show_main_window = true;
};
HandOver hand_over(const links::Addresses& addresses, bool hidden = false);

// A later start's command line as it travels to the running instance where the system
// offers no hand-over of its own (Windows: WM_COPYDATA): the arguments and the directory
// they were given in, which relative import file names are read from.
struct HandedOverCommandLine {
  std::vector<std::string> args;
  std::string directory;
  bool operator==(const HandedOverCommandLine&) const = default;
};
// Enough for the longest command line Windows allows, in UTF-8.
inline constexpr std::size_t kMaxHandedOverBytes = 256 * 1024;
std::string encode_command_line(const HandedOverCommandLine& command_line);
// None for anything but what encode_command_line makes, or more than kMaxHandedOverBytes.
std::optional<HandedOverCommandLine> decode_command_line(std::string_view data);

// Main thread only.
class ReceivedLinks {
 public:
  void add(const links::Addresses& addresses) { pending_.append(addresses); }
  // Everything received since the last take, once.
  Json take();

 private:
  links::Addresses pending_;
};

}  // namespace vidlark::shell_core

#include "platform/autostart.hpp"

namespace vidlark::platform {
namespace {

// The characters the Desktop Entry rules reserve in an unquoted argument.
bool needs_quotes(std::string_view arg) {
  if (arg.empty()) return true;
  return arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

std::string entry_quoted(std::string_view arg) {
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A key's value in a desktop entry takes these as escapes, so the quoting above needs its
// backslashes doubled once more; a line break would end the key.
std::string as_entry_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string desktop_exec_line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    std::string part = needs_quotes(arg) ? entry_quoted(arg) : arg;
    std::string doubled;
    for (const char c : part) {
      doubled += c;
      if (c == '%') doubled += '%';
    }
    line += doubled;
  }
  return as_entry_value(line);
}

std::string autostart_entry(const std::filesystem::path& program, std::string_view name) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string(name) + "\nExec=" + desktop_exec_line({program.string(), kHiddenStartOption}) +
         "\nIcon=vidlark\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::wstring run_key_command(const std::wstring& program) {
  return L"\"" + program + L"\" --hidden";
}

}  // namespace vidlark::platform

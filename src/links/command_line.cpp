#include "links/command_line.hpp"

#include <string_view>

#include "links/scheme_link.hpp"

namespace vidlark::links {

namespace {

constexpr std::string_view kImportOption = "--import";
constexpr std::string_view kHiddenOption = "--hidden";

void add_argument(CommandLineRequest& request, const std::string& argument) {
  if (is_vidlark_link(argument)) {
    request.addresses.append(parse_vidlark_link(argument));
  } else {
    request.addresses.add(argument);
  }
}

}  // namespace

CommandLineRequest parse_command_line(const std::vector<std::string>& args) {
  CommandLineRequest request;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (options_ended || !argument.starts_with('-')) {
      add_argument(request, argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == kHiddenOption) {
      request.hidden = true;
    } else if (argument == kImportOption) {
      if (i + 1 < args.size() && !args[i + 1].empty()) {
        request.import_files.push_back(args[++i]);
      } else {
        request.addresses.refuse(argument, Refusal::missing_file_name);
        if (i + 1 < args.size()) ++i;
      }
    } else if (argument.starts_with(std::string(kImportOption) + "=")) {
      const std::string file = argument.substr(kImportOption.size() + 1);
      if (file.empty()) {
        request.addresses.refuse(argument, Refusal::missing_file_name);
      } else {
        request.import_files.push_back(file);
      }
    } else {
      request.addresses.refuse(argument, Refusal::unknown_option);
    }
  }
  return request;
}

}  // namespace vidlark::links

#include "shell_core/received_links.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "links/command_line.hpp"
#include "links/import_file.hpp"

namespace vidlark::shell_core {

namespace {

// UTF-8 on every system: a plain std::string would be read in Windows' ANSI code page.
std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::optional<std::string> read_import_file(std::string_view directory, std::string_view name) {
  std::error_code error;
  const std::filesystem::path path = utf8_path(directory) / utf8_path(name);
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kMaxImportFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return std::nullopt;
  return text.str();
}

links::Addresses addresses_from_command_line(const std::vector<std::string>& args,
                                             const ReadImportFile& read) {
  links::CommandLineRequest request = links::parse_command_line(args);
  links::Addresses addresses = std::move(request.addresses);
  for (const std::string& name : request.import_files) {
    const std::optional<std::string> text = read(name);
    if (!text || text->size() > kMaxImportFileBytes) {
      addresses.refuse(name, links::Refusal::unreadable_file);
      continue;
    }
    addresses.append(links::parse_import_file(*text));
  }
  return addresses;
}

Json received_links_json(const links::Addresses& addresses) {
  Json refused = Json::array();
  for (const links::RefusedAddress& entry : addresses.refused())
    refused.push_back({{"text", entry.text}, {"reason", links::refusal_code(entry.reason)}});
  return {{"accepted", addresses.accepted()}, {"refused", std::move(refused)}};
}

bool hidden_start(const std::vector<std::string>& args) {
  const links::CommandLineRequest request = links::parse_command_line(args);
  return request.hidden && request.empty();
}

HandOver hand_over(const links::Addresses& addresses, bool hidden) {
  return {.deliver = !addresses.empty(), .show_main_window = !hidden || !addresses.empty()};
}

std::string encode_command_line(const HandedOverCommandLine& command_line) {
  // A broken sequence becomes U+FFFD: the address then fails its check in the window
  // instead of the whole hand-over failing here.
  return Json{{"args", command_line.args}, {"directory", command_line.directory}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
}

std::optional<HandedOverCommandLine> decode_command_line(std::string_view data) {
  if (data.size() > kMaxHandedOverBytes) return std::nullopt;
  const Result<Json> parsed = parse_json(data);
  if (!parsed) return std::nullopt;
  const Json& json = *parsed;
  if (!json.is_object() || !json.contains("args") || !json.at("args").is_array() ||
      !json.contains("directory") || !json.at("directory").is_string())
    return std::nullopt;
  HandedOverCommandLine command_line;
  command_line.directory = json.at("directory").get<std::string>();
  for (const Json& arg : json.at("args")) {
    if (!arg.is_string()) return std::nullopt;
    command_line.args.push_back(arg.get<std::string>());
  }
  return command_line;
}

Json ReceivedLinks::take() {
  Json taken = received_links_json(pending_);
  pending_ = {};
  return taken;
}

}  // namespace vidlark::shell_core

#include "bridge/bridge.hpp"

#include <utility>

#include "bridge/navigation.hpp"

namespace vidlark::bridge {
namespace {

constexpr std::string_view kShellPrefix = "shell:";

std::unexpected<InvocationFault> fault(std::optional<std::uint64_t> id, std::string_view reason) {
  return std::unexpected(InvocationFault{id, "malformed invocation: " + std::string(reason)});
}

// nlohmann prefixes its messages with an exception tag the page has no use for.
std::string reader_message(const Json::exception& error) {
  const std::string what = error.what();
  const auto tag_end = what.find("] ");
  return tag_end == std::string::npos ? what : what.substr(tag_end + 2);
}

// A lenient string member: absent or of another type reads as empty, as the page
// facilities always have.
std::string string_member(const Json& args, const char* key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::uint64_t> usable_id(const Json& request) {
  const auto id = request.find("id");
  if (id == request.end() || !id->is_number_unsigned()) return std::nullopt;
  return id->get<std::uint64_t>();
}

// The id of a message that is too deep to read whole, so that its call still gets its
// answer: only the top level's own values are kept, every container is dropped unread.
std::optional<std::uint64_t> id_of_deep_message(std::string_view message) {
  const Json::parser_callback_t top_level_values = [](int depth, Json::parse_event_t event, Json&) {
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
      return depth == 0;
    return depth <= 1;
  };
  try {
    const Json request = Json::parse(message, top_level_values);
    return request.is_object() ? usable_id(request) : std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::expected<Invocation, InvocationFault> parse_invocation(std::string_view message) {
  // A deep enough document would exhaust the stack while the parser copies its levels.
  if (first_bracket_deeper_than(message))
    return fault(id_of_deep_message(message), nesting_too_deep_message());
  Json request;
  try {
    request = Json::parse(message);
  } catch (const Json::exception& error) {  // a syntax fault, or a number out of range
    return fault(std::nullopt, reader_message(error));
  }
  if (!request.is_object()) return fault(std::nullopt, "not a JSON object");

  if (request.find("id") == request.end()) return fault(std::nullopt, "missing id");
  const auto id_value = usable_id(request);
  if (!id_value) return fault(std::nullopt, "id must be a whole number of at least 0");
  const auto id = *id_value;

  const auto command = request.find("command");
  if (command == request.end()) return fault(id, "missing command");
  if (!command->is_string()) return fault(id, "command must be a string");

  Invocation invocation{id, command->get<std::string>(), Json::object()};
  if (auto args = request.find("args"); args != request.end() && !args->is_null())
    invocation.args = std::move(*args);
  return invocation;
}

std::string answer_envelope(std::optional<std::uint64_t> id, const commands::Answer& answer) {
  Json envelope = Json::object();
  envelope["id"] = id ? Json(*id) : Json(nullptr);
  if (answer) {
    envelope["ok"] = *answer;
  } else {
    const auto& error = answer.error();
    envelope["error"] = error.text();
    if (!error.code.empty()) {
      envelope["code"] = error.code;
      envelope["params"] = Json(error.params);
      envelope["detail"] = error.detail;
    }
  }
  return write_compact_json(envelope);
}

std::expected<void, std::string> check_invocation_source(std::string_view page_uri,
                                                         std::string_view origin) {
  if (!is_app_url(page_uri, origin))
    return std::unexpected(std::string("messages are accepted only from the application's pages"));
  return {};
}

bool is_shell_command(std::string_view command) {
  return command.starts_with(kShellPrefix);
}

std::expected<ShellCommand, std::string> decode_shell_command(std::string_view command,
                                                              const Json& args) {
  if (command == kPickFolderCommand) return PickFolder{string_member(args, "defaultPath")};
  if (command == kPickFileCommand) return PickFile{string_member(args, "defaultPath")};
  if (command == kOpenUrlCommand) {
    std::string url = string_member(args, "url");
    if (!is_external_url(url)) return std::unexpected("not allowed to open " + url);
    return OpenUrl{std::move(url)};
  }
  if (command == kStartDragCommand) return StartDrag{};
  if (command == kReadClipboardCommand) return ReadClipboard{};
  if (command == kTakeReceivedLinksCommand) return TakeReceivedLinks{};
  return std::unexpected(commands::command_not_found(command));
}

Bridge::Bridge(commands::AppContext& context, const commands::CommandTable& table,
               ShellFacilities& facilities, PostToMain post, std::string_view origin)
    : context_(context),
      table_(table),
      facilities_(facilities),
      post_(std::move(post)),
      origin_(origin),
      set_aside_reporter_(context.events) {}

commands::Reply Bridge::reply_for(std::optional<std::uint64_t> id, AnswerText answer) {
  const std::uint64_t key = next_pending_++;
  pending_.emplace(key, std::move(answer));
  // Holds only numbers, so it may be copied to, called on and dropped by any thread.
  return [this, key, id](commands::Answer result) {
    post_([this, key, text = answer_envelope(id, result)] {
      auto it = pending_.find(key);
      if (it == pending_.end()) return;  // a second answer to one invocation
      AnswerText send = std::move(it->second);
      pending_.erase(it);
      send(text);
    });
  };
}

void Bridge::receive(const std::string& window, std::string_view page_uri, std::string_view message,
                     AnswerText answer) {
  if (auto allowed = check_invocation_source(page_uri, origin_); !allowed) {
    reply_for(std::nullopt, std::move(answer))(std::unexpected(allowed.error()));
    return;
  }
  auto invocation = parse_invocation(message);
  if (!invocation) {
    reply_for(invocation.error().id,
              std::move(answer))(std::unexpected(invocation.error().message));
    return;
  }
  const commands::Reply reply = reply_for(invocation->id, std::move(answer));
  route(window, std::move(*invocation), reply);
}

void Bridge::route(const std::string& window, Invocation invocation, const commands::Reply& reply) {
  if (!is_shell_command(invocation.command)) {
    if (!commands::dispatch(context_, invocation.command, std::move(invocation.args), reply,
                            table_))
      reply(std::unexpected(commands::command_not_found(invocation.command)));
    return;
  }
  auto request = decode_shell_command(invocation.command, invocation.args);
  if (!request) {
    reply(std::unexpected(request.error()));
    return;
  }
  std::visit(
      [&](const auto& command) {
        using T = std::decay_t<decltype(command)>;
        if constexpr (std::is_same_v<T, PickFolder>) {
          facilities_.pick_folder(window, command, reply);
        } else if constexpr (std::is_same_v<T, PickFile>) {
          facilities_.pick_file(window, command, reply);
        } else if constexpr (std::is_same_v<T, OpenUrl>) {
          reply(facilities_.open_url(command));
        } else if constexpr (std::is_same_v<T, ReadClipboard>) {
          facilities_.read_clipboard(reply);
        } else if constexpr (std::is_same_v<T, TakeReceivedLinks>) {
          reply(facilities_.take_received_links());
        } else {
          reply(facilities_.start_drag(window));
        }
      },
      *request);
}

std::string delivery_script(std::string_view events) {
  return "window.__vidlarkDeliver && window.__vidlarkDeliver(" + std::string(events) + ");";
}

std::string events_message(std::string_view events) {
  return "{\"events\":" + std::string(events) + "}";
}

EventBatcher::EventBatcher(PostToMain post, std::function<void(const std::string&)> deliver)
    : post_(std::move(post)), deliver_(std::move(deliver)) {}

void EventBatcher::emit(std::string_view event, const Json& payload) {
  const std::string entry = write_compact_json(Json::array({event, payload}));
  {
    std::lock_guard lock(mutex_);
    if (!batch_.empty()) batch_ += ',';
    batch_ += entry;
    if (scheduled_) return;
    scheduled_ = true;
  }
  post_([this] { flush(); });
}

void EventBatcher::flush() {
  std::string batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(batch_);
    scheduled_ = false;
  }
  deliver_("[" + batch + "]");
}

}  // namespace vidlark::bridge

#include "commands/dispatcher.hpp"

#include <atomic>
#include <exception>
#include <memory>

namespace vidlark::commands {

Args::Args(std::string command, Json args) : command_(std::move(command)), args_(std::move(args)) {}

std::string Args::invalid(std::string_view key, const std::string& reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
}

Decoded<const Json*> Args::value(std::string_view key) const {
  if (args_.is_object()) {
    if (auto it = args_.find(key); it != args_.end()) return &*it;
  }
  return std::unexpected(
      invalid(key, "command " + command_ + " missing required key " + std::string(key)));
}

const Json* Args::raw(std::string_view key) const {
  auto found = value(key);
  return found ? *found : nullptr;
}

Decoded<std::string> Args::string(std::string_view key) const {
  auto json = record(key, schema::string());
  if (!json) return std::unexpected(json.error());
  return json->get<std::string>();
}

Decoded<bool> Args::boolean(std::string_view key) const {
  auto json = record(key, schema::boolean());
  if (!json) return std::unexpected(json.error());
  return json->get<bool>();
}

Decoded<Json> Args::record(std::string_view key, const schema::TypePtr& type) const {
  auto found = value(key);
  if (!found) return std::unexpected(found.error());
  if (nests_deeper_than(**found)) {
    return std::unexpected(invalid(key, nesting_too_deep_message()));
  }
  auto checked = check_json_record(**found, type);
  if (!checked) return std::unexpected(invalid(key, checked.error().message()));
  return std::move(*checked);
}

void CommandTable::add(std::string name, Runs runs, Handler handler) {
  commands_.insert_or_assign(std::move(name), Command{runs, std::move(handler)});
}

void CommandTable::add_followed(std::string name, FollowedHandler handler) {
  commands_.insert_or_assign(std::move(name), Command{Runs::Async, {}, std::move(handler)});
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> names;
  names.reserve(commands_.size());
  for (const auto& [name, command] : commands_) names.push_back(name);
  return names;
}

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_storage_commands(t);
    register_tool_commands(t);
    register_download_commands(t);
    register_window_commands(t);
    register_archive_commands(t);
    register_subscription_commands(t);
    return t;
  }();
  return table;
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

namespace {

// A handler that throws (the system's random source, an allocation) still answers: its
// exception's text becomes the error, so the page's call settles.
Answer run_handler(const Handler& handler, AppContext& context, Args args) {
  try {
    return handler(context, args);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (...) {
    return std::unexpected(std::string("the command failed with an unknown exception"));
  }
}

// The first answer wins; a later one (a task that ran although starting it seemed to fail)
// is dropped.
Reply answer_once(Reply reply) {
  struct State {
    std::atomic<bool> sent{false};
    Reply reply;
  };
  auto state = std::make_shared<State>();
  state->reply = std::move(reply);
  return [state](Answer answer) {
    if (!state->sent.exchange(true)) state->reply(std::move(answer));
  };
}

}  // namespace

bool dispatch(AppContext& context, std::string_view command, Json args, Reply reply,
              const CommandTable& table) {
  const Command* entry = table.find(command);
  if (!entry) return false;
  if (entry->runs == Runs::Sync) {
    reply(run_handler(entry->handler, context, Args(std::string(command), std::move(args))));
    return true;
  }
  Reply answer = answer_once(std::move(reply));
  auto task = [&context, handler = entry->handler, followed = entry->followed,
               name = std::string(command), args = std::move(args), answer]() mutable {
    if (!followed) {
      answer(run_handler(handler, context, Args(std::move(name), std::move(args))));
      return;
    }
    std::function<void()> then;
    answer(run_handler(
        [&](AppContext& c, const Args& a) {
          auto result = followed(c, a);
          then = std::move(result.then);
          return std::move(result.answer);
        },
        context, Args(std::move(name), std::move(args))));
    try {
      if (then) then();
    } catch (const std::exception&) {
      // The answer has gone; what follows it has no one left to tell.
    }
  };
  try {
    context.tasks.spawn(std::move(task));
  } catch (const std::exception& e) {
    answer(std::unexpected(std::string(e.what())));
  }
  return true;
}

}  // namespace vidlark::commands

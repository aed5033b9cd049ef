#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/context.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace vidlark::commands {

// A command's error: the text that vidlark-invoke prints and pages of earlier versions show,
// and for a failure that pages word themselves its code, params and detail (empty code: none).
// It is the text itself, so that a handler may fail with a plain string.
struct CommandError : std::string {
  CommandError(std::string text = {}) : std::string(std::move(text)) {}
  CommandError(const char* text) : std::string(text) {}
  explicit CommandError(const Error& error)
      : std::string(error.message()),
        code(error.code()),
        params(error.params()),
        detail(error.detail()) {}
  const std::string& text() const { return *this; }

  std::string code;
  ErrorParams params;
  std::string detail;
};

// A command's answer: its JSON result, or the error the page sees.
using Answer = std::expected<Json, CommandError>;
using Reply = std::function<void(Answer)>;

template <class T>
using Decoded = std::expected<T, std::string>;

// The argument object of one invocation, decoded key by key with the exact error texts.
class Args {
 public:
  Args(std::string command, Json args);

  Decoded<std::string> string(std::string_view key) const;
  Decoded<bool> boolean(std::string_view key) const;
  // A record checked against its schema; only declared members remain.
  Decoded<Json> record(std::string_view key, const schema::TypePtr& type) const;
  // The value as the page sent it, unchecked, or nullptr without one: for a command that
  // names what is wrong in the user's words before the schema check answers in its own.
  const Json* raw(std::string_view key) const;

  const std::string& command() const { return command_; }

 private:
  Decoded<const Json*> value(std::string_view key) const;
  std::string invalid(std::string_view key, const std::string& reason) const;

  std::string command_;
  Json args_;
};

// Sync commands answer on the calling thread before dispatch returns; async ones run as
// tasks, any number at once (also the quick ones that may block on a tool, such as the
// version probes, so that they never hold the main thread).
enum class Runs { Sync, Async };

using Handler = std::function<Answer(AppContext&, const Args&)>;

// An answer and what the command does once it is on its way: a download job's first event
// must not reach the page before the job's id.
struct FollowedAnswer {
  FollowedAnswer(Answer result, std::function<void()> after = {})
      : answer(std::move(result)), then(std::move(after)) {}
  FollowedAnswer(std::unexpected<std::string> refusal)
      : answer(std::unexpected(CommandError(std::move(refusal).error()))) {}
  FollowedAnswer(std::unexpected<CommandError> refusal) : answer(std::move(refusal)) {}
  Answer answer;
  std::function<void()> then;
};
using FollowedHandler = std::function<FollowedAnswer(AppContext&, const Args&)>;

struct Command {
  Runs runs;
  Handler handler;
  FollowedHandler followed{};  // instead of `handler`, for an async command
};

class CommandTable {
 public:
  void add(std::string name, Runs runs, Handler handler);
  void add_followed(std::string name, FollowedHandler handler);  // runs async
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;  // in alphabetical order

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Every application command. Each subsystem adds its rows in its own register function.
const CommandTable& command_table();
void register_storage_commands(CommandTable& table);
void register_tool_commands(CommandTable& table);
void register_download_commands(CommandTable& table);
void register_window_commands(CommandTable& table);
void register_archive_commands(CommandTable& table);
void register_subscription_commands(CommandTable& table);

std::string command_not_found(std::string_view command);

// Returns false for an unknown command (the caller answers `command_not_found`). A sync
// command is answered before this returns; the others from their task, on that task's
// thread. Exactly one answer is sent for a recognised command, also when its handler
// throws or its task cannot start.
bool dispatch(AppContext& context, std::string_view command, Json args, Reply reply,
              const CommandTable& table = command_table());

// Helpers for handlers: pass a lower module's failure on as its message (and its code).
inline std::unexpected<CommandError> error_text(const Error& error) {
  return std::unexpected(CommandError(error));
}

// A lower module's result as an answer: its value as JSON (null for a Status), or its message.
template <class T>
Answer to_answer(const Result<T>& result) {
  if (!result) return error_text(result.error());
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return Json(*result);
  }
}

}  // namespace vidlark::commands

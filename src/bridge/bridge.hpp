#pragma once

// The page protocol every shell speaks, apart from the web view that carries it: what a
// page may post, what it gets back, who may post at all, and how events reach the pages.
// A shell supplies only the transport and the native facilities.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/dispatcher.hpp"
#include "commands/set_aside_reporter.hpp"
#include "util/events.hpp"
#include "util/json.hpp"

namespace vidlark::bridge {

// One invocation as a page posts it: {"id": n, "command": "name", "args": {...}}.
struct Invocation {
  std::uint64_t id = 0;
  std::string command;
  Json args;  // as sent; absent or null reads as {}
};

// A message that is no invocation. `id` is kept when the message had a usable one, so
// the error still reaches the call that sent it.
struct InvocationFault {
  std::optional<std::uint64_t> id;
  std::string message;
};

// Reads the bytes a page posted as one invocation. Pure, and never throws.
std::expected<Invocation, InvocationFault> parse_invocation(std::string_view message);

// The answer to one invocation as the page reads it: {"id": n, "ok": value} or
// {"id": n, "error": text}; the id is null when the message carried none.
std::string answer_envelope(std::optional<std::uint64_t> id, const commands::Answer& answer);

// Only the application's own pages may invoke anything; `page_uri` is the address of the
// document that posted, empty when the shell cannot tell, and `origin` the one the shell
// serves its pages from (navigation.hpp).
std::expected<void, std::string> check_invocation_source(std::string_view page_uri,
                                                         std::string_view origin);

// The shell's own facilities, asked for as commands named "shell:…".
struct PickFolder {
  std::string default_path;  // empty: the dialog's own choice
};
// One existing file to open (a cookies file). `default_path` names the file chosen before,
// or a folder to start in.
struct PickFile {
  std::string default_path;
};
struct OpenUrl {
  std::string url;  // already checked: one of the schemes the system's handler may open
};
struct StartDrag {};
// The clipboard's text, or null when it holds none (or more than any address would need).
// It is handed to the page alone and never written to a log.
struct ReadClipboard {};
inline constexpr size_t kMaxClipboardBytes = 8192;
// The addresses a later start of the program handed over, each once.
struct TakeReceivedLinks {};
using ShellCommand =
    std::variant<PickFolder, PickFile, OpenUrl, StartDrag, ReadClipboard, TakeReceivedLinks>;

inline constexpr std::string_view kPickFolderCommand = "shell:pick_folder";
inline constexpr std::string_view kPickFileCommand = "shell:pick_file";
inline constexpr std::string_view kOpenUrlCommand = "shell:open_url";
inline constexpr std::string_view kStartDragCommand = "shell:start_drag";
inline constexpr std::string_view kReadClipboardCommand = "shell:read_clipboard";
inline constexpr std::string_view kTakeReceivedLinksCommand = "shell:take_received_links";
// Every "shell:" command, as the pages' declaration of the protocol (ui/src/protocol.json)
// must name them beside the application's command table.
inline constexpr std::array<std::string_view, 6> kShellCommandNames = {
    kPickFolderCommand, kPickFileCommand,      kOpenUrlCommand,
    kStartDragCommand,  kReadClipboardCommand, kTakeReceivedLinksCommand};

bool is_shell_command(std::string_view command);
std::expected<ShellCommand, std::string> decode_shell_command(std::string_view command,
                                                              const Json& args);

// What a shell does natively for the "shell:" commands. Called on the main thread; each
// call answers through `reply` exactly once, on the main thread or later from it.
class ShellFacilities {
 public:
  virtual ~ShellFacilities() = default;
  virtual void pick_folder(const std::string& window, const PickFolder& request,
                           commands::Reply reply) = 0;
  virtual void pick_file(const std::string& window, const PickFile& request,
                         commands::Reply reply) = 0;
  virtual commands::Answer open_url(const OpenUrl& request) = 0;
  virtual commands::Answer start_drag(const std::string& window) = 0;
  virtual void read_clipboard(commands::Reply reply) {
    reply(std::unexpected(std::string("the clipboard cannot be read here")));
  }
  // {"accepted": [...], "refused": [...]}; a shell that takes no hand-over has none.
  virtual commands::Answer take_received_links() {
    return Json{{"accepted", Json::array()}, {"refused", Json::array()}};
  }
};

// Runs work on the shell's main thread, in the order posted, from any thread, always in a
// later turn of the main loop.
using PostToMain = std::function<void(std::function<void()>)>;

// Routes page messages: the origin rule, the invocation check, the "shell:" commands and
// the application's commands, and exactly one answer for each message.
class Bridge {
 public:
  using AnswerText = std::function<void(std::string envelope)>;

  // `origin` is the one the shell serves its pages from (navigation.hpp).
  Bridge(commands::AppContext& context, const commands::CommandTable& table,
         ShellFacilities& facilities, PostToMain post, std::string_view origin);

  // Main thread only. `answer` is called once with the envelope, on the main thread and
  // never before this returns, whichever thread the command finished on.
  void receive(const std::string& window, std::string_view page_uri, std::string_view message,
               AnswerText answer);

 private:
  commands::Reply reply_for(std::optional<std::uint64_t> id, AnswerText answer);
  void route(const std::string& window, Invocation invocation, const commands::Reply& reply);

  commands::AppContext& context_;
  const commands::CommandTable& table_;
  ShellFacilities& facilities_;
  PostToMain post_;
  std::string_view origin_;
  // Answers waiting for their command, touched on the main thread only: nothing of the
  // shell's transport ever travels to a task thread.
  std::map<std::uint64_t, AnswerText> pending_;
  std::uint64_t next_pending_ = 0;
  commands::SetAsideReporter set_aside_reporter_;
};

// One batch of events as a shell hands it to a page; `events` is a JSON array of
// [name, payload] pairs, oldest first. A shell that evaluates scripts runs the first in its
// bridge world; one that posts messages posts the second, {"events": [...]}.
std::string delivery_script(std::string_view events);
std::string events_message(std::string_view events);

// Collects events from any thread into batches: everything emitted until the main loop's
// next turn reaches each page in one delivery, in the order emitted, and the page calls
// its handlers for them one by one.
class EventBatcher : public EventSink {
 public:
  // `deliver` runs on the main thread with the batch (a JSON array) for every page.
  EventBatcher(PostToMain post, std::function<void(const std::string& events)> deliver);
  void emit(std::string_view event, const Json& payload) override;

 private:
  void flush();

  PostToMain post_;
  std::function<void(const std::string&)> deliver_;
  std::mutex mutex_;
  std::string batch_;  // "[name,payload],[name,payload]…"
  bool scheduled_ = false;
};

}  // namespace vidlark::bridge

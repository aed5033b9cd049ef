#include "bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "bridge/navigation.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::bridge {
namespace {

TEST(ParseInvocation, ReadsAWellFormedMessage) {
  auto got = parse_invocation(R"({"id": 7, "command": "fetch_metadata", "args": {"url": "u"}})");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->id, 7u);
  EXPECT_EQ(got->command, "fetch_metadata");
  EXPECT_EQ(got->args, Json({{"url", "u"}}));

  for (const char* message :
       {R"({"id": 0, "command": "c"})", R"({"id": 0, "command": "c", "args": null})"}) {
    auto bare = parse_invocation(message);
    ASSERT_TRUE(bare) << message;
    EXPECT_EQ(bare->args, Json::object()) << message;
  }
  // Arguments of the wrong shape reach the command, which names the key it missed.
  EXPECT_EQ(parse_invocation(R"({"id": 1, "command": "c", "args": [1]})")->args, Json({1}));
}

TEST(ParseInvocation, NamesWhatIsWrongAndKeepsAUsableId) {
  struct Case {
    const char* name;
    std::string message;
    std::optional<std::uint64_t> id;
    const char* error;
  };
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const Case cases[] = {
      {"empty", "", std::nullopt,
       "malformed invocation: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"bad json", R"({"id": 1, "command": )", std::nullopt,
       "malformed invocation: parse error at line 1, column 22: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"number out of range", R"({"id": 1, "command": "c", "args": {"n": 1e400}})", std::nullopt,
       "malformed invocation: number overflow parsing '1e400'"},
      {"bad utf-8", "{\"id\": 1, \"command\": \"\xff\"}", std::nullopt, nullptr},
      {"not an object", "[1, 2]", std::nullopt, "malformed invocation: not a JSON object"},
      {"missing id", R"({"command": "get_settings"})", std::nullopt,
       "malformed invocation: missing id"},
      {"negative id", R"({"id": -1, "command": "c"})", std::nullopt,
       "malformed invocation: id must be a whole number of at least 0"},
      {"fractional id", R"({"id": 1.5, "command": "c"})", std::nullopt,
       "malformed invocation: id must be a whole number of at least 0"},
      {"string id", R"({"id": "1", "command": "c"})", std::nullopt,
       "malformed invocation: id must be a whole number of at least 0"},
      {"missing command", R"({"id": 3})", 3, "malformed invocation: missing command"},
      {"command not a string", R"({"id": 4, "command": 5})", 4,
       "malformed invocation: command must be a string"},
      {"nested too deep",
       R"({"id": 5, "command": "fetch_metadata", "args": {"url": )" + deep + "}}", 5,
       "malformed invocation: nesting deeper than 256 levels"},
      {"nested too deep before the id", R"({"args": )" + deep + R"(, "command": "c", "id": 6})", 6,
       "malformed invocation: nesting deeper than 256 levels"},
      {"nested too deep and cut short", R"({"id": 7, "args": )" + std::string(100'000, '['),
       std::nullopt, "malformed invocation: nesting deeper than 256 levels"},
  };
  for (const auto& c : cases) {
    auto got = parse_invocation(c.message);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().id, c.id) << c.name;
    if (c.error) {
      EXPECT_EQ(got.error().message, c.error) << c.name;
    } else {
      EXPECT_TRUE(got.error().message.starts_with("malformed invocation: parse error"))
          << c.name << ": " << got.error().message;
    }
  }
}

TEST(AnswerEnvelope, CarriesTheIdWithTheValueOrTheErrorText) {
  EXPECT_EQ(answer_envelope(5, Json({{"a", "视频"}})), R"({"id":5,"ok":{"a":"视频"}})");
  EXPECT_EQ(answer_envelope(5, Json(nullptr)), R"({"id":5,"ok":null})");
  EXPECT_EQ(answer_envelope(std::nullopt, std::unexpected(std::string("bad"))),
            R"({"id":null,"error":"bad"})");
  const Error coded("yt-dlp error: …", "ytdlp.not_found", {{"status", "404"}}, "HTTP Error 404");
  EXPECT_EQ(answer_envelope(6, commands::error_text(coded)),
            R"({"id":6,"error":"yt-dlp error: …","code":"ytdlp.not_found",)"
            R"("params":{"status":"404"},"detail":"HTTP Error 404"})");
}

// A main loop the test turns by hand.
class ManualLoop {
 public:
  PostToMain poster() {
    return [this](std::function<void()> work) {
      std::lock_guard lock(mutex_);
      queued_.push_back(std::move(work));
    };
  }
  // Runs what was posted before this turn began; returns how many ran.
  size_t turn() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(queued_);
    }
    for (auto& work : batch) work();
    return batch.size();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queued_;
};

class RecordingFacilities : public ShellFacilities {
 public:
  void pick_folder(const std::string& window, const PickFolder& request,
                   commands::Reply reply) override {
    calls.push_back("pick " + window + " " + request.default_path);
    reply(Json("/chosen"));
  }
  void pick_file(const std::string& window, const PickFile& request,
                 commands::Reply reply) override {
    calls.push_back("pick file " + window + " " + request.default_path);
    reply(Json("/chosen/cookies.txt"));
  }
  commands::Answer open_url(const OpenUrl& request) override {
    calls.push_back("open " + request.url);
    return Json(nullptr);
  }
  commands::Answer start_drag(const std::string& window) override {
    calls.push_back("drag " + window);
    return Json(nullptr);
  }
  void read_clipboard(commands::Reply reply) override {
    calls.push_back("clipboard");
    reply(Json("https://clip.test/v"));
  }
  std::vector<std::string> calls;
};

constexpr std::string_view kPage = "vidlark://localhost/index.html";

class BridgeRouting : public ::testing::Test {
 protected:
  BridgeRouting() {
    table_.add("echo", commands::Runs::Sync,
               [this](commands::AppContext&, const commands::Args& args) -> commands::Answer {
                 ++echoed_;
                 auto text = args.string("text");
                 if (!text) return std::unexpected(text.error());
                 return Json(*text);
               });
    table_.add("later", commands::Runs::Async,
               [](commands::AppContext&, const commands::Args&) -> commands::Answer {
                 return Json("done");
               });
    table_.add("random", commands::Runs::Async,
               [](commands::AppContext&, const commands::Args&) -> commands::Answer {
                 throw std::system_error(std::make_error_code(std::errc::no_such_device),
                                         "getrandom");
               });
  }

  // Every answer the page got for one message, once the command and the loop are done.
  std::vector<std::string> answers(std::string_view message, std::string_view page = kPage) {
    std::vector<std::string> got;
    bridge_.receive("main", page, message,
                    [&](std::string text) { got.push_back(std::move(text)); });
    EXPECT_TRUE(got.empty()) << "answered before receive returned";
    harness_.tasks.drain();
    while (loop_.turn() > 0) {
    }
    return got;
  }

  testing::TempProfile profile_;
  testing::CommandHarness harness_;
  commands::CommandTable table_;
  RecordingFacilities facilities_;
  ManualLoop loop_;
  Bridge bridge_{harness_.context(), table_, facilities_, loop_.poster(), kCustomSchemeOrigin};
  int echoed_ = 0;
};

TEST_F(BridgeRouting, EveryMessageGetsExactlyOneAnswer) {
  struct Case {
    const char* name;
    const char* message;
    const char* answer;
  };
  const Case cases[] = {
      {"sync", R"({"id":1,"command":"echo","args":{"text":"同步"}})", R"({"id":1,"ok":"同步"})"},
      {"async", R"({"id":2,"command":"later"})", R"({"id":2,"ok":"done"})"},
      {"argument error", R"({"id":3,"command":"echo"})",
       R"({"id":3,"error":"invalid args `text` for command `echo`: command echo missing required key text"})"},
      {"unknown", R"({"id":4,"command":"Echo"})", R"({"id":4,"error":"Command Echo not found"})"},
      {"throwing task", R"({"id":5,"command":"random"})",
       R"({"id":5,"error":"getrandom: No such device"})"},
      {"bad json", "{", nullptr},
      {"missing id", R"({"command":"echo","args":{"text":"x"}})",
       R"({"id":null,"error":"malformed invocation: missing id"})"},
      {"unknown shell command", R"({"id":6,"command":"shell:nope"})",
       R"({"id":6,"error":"Command shell:nope not found"})"},
      {"refused url", R"({"id":7,"command":"shell:open_url","args":{"url":"file:///etc/passwd"}})",
       R"({"id":7,"error":"not allowed to open file:///etc/passwd"})"},
      {"folder", R"({"id":8,"command":"shell:pick_folder","args":{"defaultPath":"/v"}})",
       R"({"id":8,"ok":"/chosen"})"},
      {"file", R"({"id":11,"command":"shell:pick_file","args":{"defaultPath":"/c.txt"}})",
       R"({"id":11,"ok":"/chosen/cookies.txt"})"},
      {"url", R"({"id":9,"command":"shell:open_url","args":{"url":"https://a.test/"}})",
       R"({"id":9,"ok":null})"},
      {"drag", R"({"id":10,"command":"shell:start_drag"})", R"({"id":10,"ok":null})"},
      {"clipboard", R"({"id":12,"command":"shell:read_clipboard"})",
       R"({"id":12,"ok":"https://clip.test/v"})"},
  };
  for (const auto& c : cases) {
    const auto got = answers(c.message);
    ASSERT_EQ(got.size(), 1u) << c.name;
    if (c.answer) {
      EXPECT_EQ(got[0], c.answer) << c.name;
    } else {
      EXPECT_TRUE(got[0].starts_with(R"({"id":null,"error":"malformed invocation: parse error)"))
          << c.name << ": " << got[0];
    }
  }
  EXPECT_EQ(facilities_.calls,
            (std::vector<std::string>{"pick main /v", "pick file main /c.txt",
                                      "open https://a.test/", "drag main", "clipboard"}));
}

TEST_F(BridgeRouting, InvocationsFromAnotherOriginAreRefusedUnrun) {
  const char* message = R"({"id":1,"command":"echo","args":{"text":"x"}})";
  for (std::string_view page : {"", "about:blank", "https://example.com/",
                                "vidlark://localhost.evil/", "data:text/html,x"}) {
    EXPECT_EQ(
        answers(message, page),
        std::vector<std::string>{
            R"({"id":null,"error":"messages are accepted only from the application's pages"})"})
        << page;
  }
  EXPECT_EQ(answers(R"({"id":1,"command":"shell:start_drag"})", "https://example.com/").size(), 1u);
  EXPECT_EQ(echoed_, 0);
  EXPECT_TRUE(facilities_.calls.empty());
}

TEST_F(BridgeRouting, AReplyCalledTwiceAnswersOnce) {
  // A facility that answers twice: the page still sees the first answer only.
  class Twice : public RecordingFacilities {
    void pick_folder(const std::string&, const PickFolder&, commands::Reply reply) override {
      reply(Json("first"));
      reply(Json("second"));
    }
  } twice;
  Bridge bridge(harness_.context(), table_, twice, loop_.poster(), kCustomSchemeOrigin);
  std::vector<std::string> got;
  bridge.receive("main", kPage, R"({"id":1,"command":"shell:pick_folder"})",
                 [&](std::string text) { got.push_back(std::move(text)); });
  while (loop_.turn() > 0) {
  }
  EXPECT_EQ(got, std::vector<std::string>{R"({"id":1,"ok":"first"})"});
}

TEST(EventBatcher, EverythingEmittedBeforeATurnTravelsInOneDeliveryInOrder) {
  ManualLoop loop;
  std::vector<std::string> batches;
  EventBatcher events(loop.poster(), [&](const std::string& batch) { batches.push_back(batch); });
  constexpr int kCount = 10000;
  std::thread emitter([&] {
    for (int i = 0; i < kCount; ++i) events.emit("burst", Json{{"seq", i}});
  });
  emitter.join();
  EXPECT_EQ(loop.turn(), 1u) << "one scheduled delivery for the whole batch";
  ASSERT_EQ(batches.size(), 1u);
  const Json batch = Json::parse(batches[0]);
  ASSERT_EQ(batch.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(batch[i], Json::array({"burst", {{"seq", i}}})) << i;
  }

  // After a delivery the next event schedules a new one.
  EXPECT_EQ(loop.turn(), 0u);
  events.emit("download-log", Json{{"message", "视频"}});
  EXPECT_EQ(loop.turn(), 1u);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(Json::parse(batches[1]),
            Json::array({Json::array({"download-log", {{"message", "视频"}}})}));
}

}  // namespace
}  // namespace vidlark::bridge

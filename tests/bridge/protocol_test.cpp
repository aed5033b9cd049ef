// The pages build their backend module and its types from ui/src/protocol.json; these tests
// hold that declaration against what the backend answers and emits, so a command, event or
// member changed on one side only fails here instead of as "Command … not found" or a row
// drawn from a missing member in the running application.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "commands/dispatcher.hpp"
#include "downloader/after_queue.hpp"
#include "downloader/events.hpp"
#include "downloader/job_store.hpp"
#include "downloader/metadata.hpp"
#include "storage/download_archive.hpp"
#include "storage/records.hpp"
#include "support/temp_profile.hpp"
#include "util/events.hpp"

namespace vidlark::bridge {
namespace {

using Names = std::set<std::string>;

Json declared_protocol() {
  const std::string text = testing::read_text(VIDLARK_PROTOCOL_FILE);
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed) << VIDLARK_PROTOCOL_FILE << ": "
                      << (parsed ? std::string() : parsed.error().message());
  return parsed ? *parsed : Json::object();
}

Names member_names(const Json& protocol, const char* section) {
  Names names;
  const auto found = protocol.find(section);
  EXPECT_TRUE(found != protocol.end() && found->is_object())
      << VIDLARK_PROTOCOL_FILE << " has no object `" << section << "`";
  if (found == protocol.end() || !found->is_object()) return names;
  for (const auto& [name, value] : found->items()) names.insert(name);
  return names;
}

Names only_in(const Names& these, const Names& others) {
  Names rest;
  std::ranges::set_difference(these, others, std::inserter(rest, rest.end()));
  return rest;
}

Names answered_commands() {
  Names names;
  for (const auto& name : commands::command_table().names()) names.insert(name);
  for (const auto name : kShellCommandNames) names.emplace(name);
  return names;
}

// Reads a value the way the pages' generated types do: the first member or element that does
// not fit is named by its path ("ProgressPayload.status: ...").
class DeclaredTypes {
 public:
  explicit DeclaredTypes(const Json& protocol) : types_(protocol.value("types", Json::object())) {}

  std::optional<std::string> misfit(const Json& type, const Json& value,
                                    const std::string& at) const {
    if (type.is_string()) return misfit_named(type.get<std::string>(), value, at);
    if (type.contains("enum")) {
      const auto& texts = type.at("enum");
      if (value.is_string() && std::ranges::find(texts, value) != texts.end()) return std::nullopt;
      return at + ": " + value.dump() + " is none of " + texts.dump();
    }
    if (type.contains("array")) {
      if (!value.is_array()) return at + ": not an array";
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (auto found = misfit(type.at("array"), value[i], at + "[" + std::to_string(i) + "]"))
          return found;
      }
      return std::nullopt;
    }
    if (type.contains("anyOf")) {
      for (const auto& choice : type.at("anyOf")) {
        if (!misfit(choice, value, at)) return std::nullopt;
      }
      return at + ": " + value.dump() + " fits none of " + type.at("anyOf").dump();
    }
    if (type.contains("fields")) return misfit_record(type, value, at);
    return at + ": a type this test does not read: " + type.dump();
  }

 private:
  std::optional<std::string> misfit_named(const std::string& name, const Json& value,
                                          const std::string& at) const {
    const bool fits = name == "string"    ? value.is_string()
                      : name == "number"  ? value.is_number()
                      : name == "integer" ? value.is_number_integer()
                      : name == "boolean" ? value.is_boolean()
                      : name == "null"    ? value.is_null()
                                          : name == "unknown";
    if (fits) return std::nullopt;
    if (types_.contains(name)) return misfit(types_.at(name), value, at.empty() ? name : at);
    if (name == "string" || name == "number" || name == "integer" || name == "boolean" ||
        name == "null")
      return at + ": " + value.dump() + " is no " + name;
    return at + ": no type " + name;
  }

  std::optional<std::string> misfit_record(const Json& type, const Json& value,
                                           const std::string& at) const {
    if (!value.is_object()) return at + ": not an object";
    const auto& fields = type.at("fields");
    for (const auto& [name, field] : fields.items()) {
      const bool described = field.is_object() && field.contains("type");
      const Json& member_type = described ? field.at("type") : field;
      if (!value.contains(name)) {
        if (described && field.value("optional", false)) continue;
        return at + "." + name + ": missing";
      }
      if (auto found = misfit(member_type, value.at(name), at + "." + name)) return found;
    }
    if (type.value("extra", false)) return std::nullopt;
    for (const auto& [name, member] : value.items()) {
      if (!fields.contains(name)) return at + "." + name + ": not declared";
    }
    return std::nullopt;
  }

  Json types_;
};

Json declared(const Json& protocol, const char* section, const std::string& name,
              const char* member) {
  const Json entry = protocol.value(section, Json::object()).value(name, Json::object());
  return entry.value(member, Json());
}

using downloader::LogPayload;
using downloader::ProgressPayload;

struct EventCase {
  const char* name;
  std::string event;
  Json payload;
};

TEST(Protocol, EventPayloadsTheBackendBuildsFitTheirDeclaredTypes) {
  const Json protocol = declared_protocol();
  const DeclaredTypes types(protocol);
  const std::vector<EventCase> cases = {
      {"moving, every figure known", kDownloadProgressEvent,
       to_json(ProgressPayload{"j", 45.3, "2.99MiB/s", "downloading", 2, 4750049, 10485760})},
      {"the speed not known yet", kDownloadProgressEvent,
       to_json(ProgressPayload{"j", 0, std::nullopt, "downloading"})},
      {"retrying", kDownloadProgressEvent,
       to_json(ProgressPayload{"j", 45.3, std::nullopt, "retrying"})},
      {"queued", kDownloadProgressEvent, to_json(ProgressPayload{"j", 0, "-", "queued"})},
      {"paused", kDownloadProgressEvent, to_json(ProgressPayload{"j", 50, "-", "paused"})},
      {"finished", kDownloadProgressEvent, to_json(ProgressPayload{"j", 100, "-", "finished"})},
      {"failed", kDownloadProgressEvent, to_json(ProgressPayload{"j", 0, "-", "error"})},
      {"cancelled", kDownloadProgressEvent, to_json(ProgressPayload{"j", 0, "-", "cancelled"})},
      {"an output line", kDownloadLogEvent, to_json(LogPayload{"j", "[info] x", "info"})},
      {"an error line", kDownloadLogEvent, to_json(LogPayload{"Analysis", "ERROR: x", "error"})},
      {"sleep after the queue", kQueueEmptiedEvent,
       downloader::queue_emptied_payload(downloader::AfterQueue::Sleep)},
      {"shut-down after the queue", kQueueEmptiedEvent,
       downloader::queue_emptied_payload(downloader::AfterQueue::PowerOff)},
  };
  for (const auto& c : cases) {
    const Json payload = declared(protocol, "events", c.event, "payload");
    EXPECT_EQ(types.misfit(payload, c.payload, ""), std::nullopt) << c.name;
  }
}

TEST(Protocol, RecordsTheBackendAnswersFitTheirDeclaredTypes) {
  const Json protocol = declared_protocol();
  const DeclaredTypes types(protocol);
  const auto answer = [&](const char* command) {
    return declared(protocol, "commands", command, "answer");
  };
  downloader::VideoMetadata video{
      "v",
      "t",
      "https://i/x.jpg",
      61.5,
      "u",
      "https://v/1",
      "Youtube",
      std::vector<std::string>{"en"},
      downloader::FormatSizes{{{1080, 2.5e8, "avc1"}, {720, std::nullopt, "vp9"}},
                              downloader::AudioFormat{3e6, "opus"}}};
  downloader::VideoMetadata entry{"e", "t", "", std::nullopt, std::nullopt, std::nullopt};
  downloader::JobRecord job{
      "j",
      "https://v/1",
      {false, "best", "/d", "mp4", downloader::SubtitleOptions{{"en"}, true, false},
       downloader::ClipSection{"1:00", std::nullopt}},
      entry,
      downloader::JobState::Interrupted,
      {{"/d/a.part"}, {}}};
  storage::HistoryItem item{"h", "t", "", "https://v/1", "/d/t.mp4", {}, "success", "MP4"};

  EXPECT_EQ(types.misfit(answer("get_settings"), storage::to_json(storage::Settings{}), ""),
            std::nullopt);
  EXPECT_EQ(types.misfit(answer("get_history"), storage::to_json(std::vector{item}), ""),
            std::nullopt);
  EXPECT_EQ(types.misfit(answer("fetch_metadata"), downloader::to_json(video), ""), std::nullopt);
  EXPECT_EQ(types.misfit(answer("fetch_metadata"),
                         downloader::to_json(downloader::PlaylistMetadata{"p", "t", {entry}}), ""),
            std::nullopt);
  EXPECT_EQ(types.misfit(answer("list_jobs"), Json::array({downloader::to_json(job)}), ""),
            std::nullopt);
}

// Followed feeds and the download archive answer records the backend builds from several
// stores; one made here, never checked, and one mark of each kind stand for them.
TEST(Protocol, FollowedFeedsAndArchiveMarksFitTheirDeclaredTypes) {
  const Json protocol = declared_protocol();
  const DeclaredTypes types(protocol);
  const auto answer = [&](const char* command) {
    return declared(protocol, "commands", command, "answer");
  };
  testing::TempProfile profile;
  testing::CommandHarness harness;
  const Json form = {{"url", "http://127.0.0.1:9/feed.xml"},
                     {"name", "频道"},
                     {"options",
                      {{"is_audio_only", false},
                       {"quality", "best"},
                       {"output_path", "/d"},
                       {"output_format", "mp4"}}},
                     {"interval", "manual"},
                     {"filters",
                      {{"title_contains", ""},
                       {"title_excludes", ""},
                       {"min_seconds", 60},
                       {"max_seconds", nullptr},
                       {"published_after", ""},
                       {"skip_live", true}}},
                     {"from_now_on", true}};
  const auto added = harness.invoke("add_subscription", {{"subscription", form}});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(types.misfit(answer("add_subscription"), *added, ""), std::nullopt);
  const auto listed = harness.invoke("list_subscriptions");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(types.misfit(answer("list_subscriptions"), *listed, ""), std::nullopt);

  ASSERT_TRUE(storage::record_download(storage::archive_key("Youtube", "a"), Timestamp::now()));
  const auto marks = harness.invoke(
      "get_archive_marks",
      {{"videos", Json::array({{{"id", "a"}, {"extractor", "Youtube"}}, {{"id", "b"}}})}});
  ASSERT_TRUE(marks) << marks.error();
  EXPECT_EQ(types.misfit(answer("get_archive_marks"), *marks, ""), std::nullopt);
}

// The reading above must be able to fail, or the two tests before it prove nothing.
TEST(Protocol, ReadingByTheDeclaredTypesNamesWhatDoesNotFit) {
  const DeclaredTypes types(declared_protocol());
  const Json progress = to_json(ProgressPayload{"j", 1, std::nullopt, "downloading"});
  const auto with = [&](const char* key, Json value) {
    Json changed = progress;
    changed[key] = std::move(value);
    return changed;
  };
  Json without_status = progress;
  without_status.erase("status");
  EXPECT_EQ(
      types.misfit("ProgressPayload", with("status", "merging"), ""),
      R"(ProgressPayload.status: "merging" is none of ["queued","downloading","retrying","paused","finished","error","cancelled"])");
  EXPECT_EQ(types.misfit("ProgressPayload", with("speed", 3), ""),
            R"(ProgressPayload.speed: 3 fits none of ["string","null"])");
  EXPECT_EQ(types.misfit("ProgressPayload", without_status, ""), "ProgressPayload.status: missing");
  EXPECT_EQ(types.misfit("ProgressPayload", with("eta", 2), ""),
            "ProgressPayload.eta: not declared");
  EXPECT_EQ(types.misfit("ProgressPayload", with("eta_seconds", 2.5), ""),
            "ProgressPayload.eta_seconds: 2.5 is no integer");
}

TEST(Protocol, DeclaresEveryCommandTheBackendAnswersAndNoOther) {
  const Names declared = member_names(declared_protocol(), "commands");
  const Names answered = answered_commands();
  EXPECT_THAT(only_in(answered, declared), ::testing::IsEmpty())
      << "answered by the backend but missing from " << VIDLARK_PROTOCOL_FILE;
  EXPECT_THAT(only_in(declared, answered), ::testing::IsEmpty())
      << "declared in " << VIDLARK_PROTOCOL_FILE << " but answered by no handler";
}

TEST(Protocol, DeclaresEveryEventTheBackendEmitsAndNoOther) {
  const Names declared = member_names(declared_protocol(), "events");
  const Names emitted(kEventNames.begin(), kEventNames.end());
  EXPECT_THAT(only_in(emitted, declared), ::testing::IsEmpty())
      << "emitted by the backend but missing from " << VIDLARK_PROTOCOL_FILE;
  EXPECT_THAT(only_in(declared, emitted), ::testing::IsEmpty())
      << "declared in " << VIDLARK_PROTOCOL_FILE << " but emitted by nothing";
}

TEST(Protocol, EveryListedShellCommandIsOneTheBridgeDecodes) {
  for (const auto name : kShellCommandNames) {
    const auto decoded = decode_shell_command(name, Json::object());
    EXPECT_TRUE(decoded || decoded.error() != commands::command_not_found(name)) << name;
  }
  EXPECT_FALSE(decode_shell_command("shell:nothing", Json::object()));
}

}  // namespace
}  // namespace vidlark::bridge

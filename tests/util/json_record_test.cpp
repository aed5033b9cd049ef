#include <gtest/gtest.h>

#include <optional>

#include "config/config.hpp"
#include "downloader/metadata.hpp"
#include "storage/records.hpp"
#include "util/json.hpp"

namespace vidlark {
namespace {

struct BadDocument {
  const char* name;
  const char* text;
  const char* message;
};

class SettingsReadErrors : public ::testing::TestWithParam<BadDocument> {};

TEST_P(SettingsReadErrors, NameTheProblemTheMemberAndThePosition) {
  const auto result = storage::parse_settings(GetParam().text);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadErrors,
    ::testing::Values(
        BadDocument{"missing", "{\n  \"download_path\": \"x\"\n}",
                    "missing field `theme` at line 3 column 1"},
        BadDocument{"duplicate", "{\n  \"theme\": \"a\",\n  \"theme\": \"b\"\n}",
                    "duplicate field `theme` at line 3 column 9"},
        BadDocument{"wrong_type", "{\"download_path\": 5, \"theme\": \"dark\"}",
                    "invalid type: integer `5`, expected a string for member `download_path` at "
                    "line 1 column 19"},
        BadDocument{"bad_stamp",
                    "{\"download_path\": \"\", \"theme\": \"\", \"last_updated\": \"soon\"}",
                    "invalid time stamp \"soon\", expected an RFC 3339 date and time for member "
                    "`last_updated` at line 1 column 57"},
        BadDocument{"stamp_past_year_9999",
                    "{\"download_path\": \"\", \"theme\": \"\",\n"
                    "\"last_updated\": \"9999-12-31T23:30:00-01:00\"}",
                    "invalid time stamp \"9999-12-31T23:30:00-01:00\", expected an RFC 3339 date "
                    "and time for member `last_updated` at line 2 column 43"},
        BadDocument{"bom", "\xEF\xBB\xBF{\"download_path\": \"\", \"theme\": \"\"}",
                    "unexpected byte-order mark at line 1 column 1"},
        BadDocument{"not_object", "[]",
                    "invalid type: sequence, expected struct Settings at line 1 column 1"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(JsonRecord, SyntaxErrorsCarryThePosition) {
  const auto result = storage::parse_settings("{\n  \"theme\": ,\n}");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find("at line 2 column"), std::string::npos)
      << result.error().message();
}

TEST(JsonRecord, UndeclaredMembersAreIgnoredAndOptionalOnesDefaultToNull) {
  const auto result = storage::parse_settings(
      R"({"extra": {"deep": [1, {"theme": 5}]}, "theme": "dark", "download_path": "D:\\V"})");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->theme, "dark");
  EXPECT_EQ(result->download_path, "D:\\V");
  EXPECT_FALSE(result->last_updated);
}

TEST(JsonRecord, OneBadEntryFailsAWholeArray) {
  const auto history = storage::parse_history(R"([
  {"id": "a", "title": "", "thumbnail": "", "url": "", "output_path": "", "timestamp": "2024-01-01T00:00:00Z", "status": "success", "format": "mp4"},
  {"id": "b", "title": ""}
])");
  ASSERT_FALSE(history);
  EXPECT_EQ(history.error().message(), "missing field `thumbnail` at line 3 column 26");
}

TEST(JsonRecord, CheckingParsedArgumentsOmitsPositions) {
  const auto type = schema::record("DownloadOptions", {{"is_audio_only", schema::boolean()}});
  const auto result = check_json_record(Json::parse(R"({"is_audio_only": "yes"})"), type);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "invalid type: string \"yes\", expected a boolean for member `is_audio_only`");
}

std::string nested(size_t levels, std::string_view inner = "") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<size_t> too_deep_at;
  } cases[] = {
      {"at the limit", nested(256), std::nullopt},
      {"one past the limit", nested(257), 256},
      {"brackets in a string", "[\"" + std::string(300, '[') + "\"]", std::nullopt},
      {"escaped quote keeps the string open", "[\"\\\"" + std::string(300, '{') + "\"]",
       std::nullopt},
      {"escaped backslash closes it", "[\"\\\\\"" + nested(256), 260},
      {"siblings do not add up", "[" + nested(200) + "," + nested(200) + "]", std::nullopt},
      {"stray closers do not hide depth", "]]]" + nested(257), 259},
  };
  for (const auto& c : cases) EXPECT_EQ(first_bracket_deeper_than(c.text), c.too_deep_at) << c.name;
}

template <class T>
std::string error_of(const Result<T>& result) {
  return result ? std::string("(read without an error)") : result.error().message();
}

// Each reads text from outside the process; a document this deep would overflow the stack
// in any step that recurses per level (nlohmann's copies of ordered objects, dump, compare).
TEST(JsonDepth, EveryReaderOfOutsideTextRefuses100000Levels) {
  const std::string deep = nested(100'000);
  const std::string in_member = R"({"a": )" + deep + R"(, "b": 1})";
  struct Reader {
    const char* name;
    std::string error;
  } readers[] = {
      {"any document", error_of(parse_json(in_member))},
      {"settings file", error_of(storage::parse_settings(in_member))},
      {"history file", error_of(storage::parse_history(deep))},
      {"configuration", error_of(apply_config_overrides({}, in_member))},
      {"yt-dlp's metadata", error_of(downloader::parse_metadata_output(in_member))},
  };
  for (const auto& reader : readers) {
    EXPECT_TRUE(reader.error.find("nesting deeper than 256 levels") != std::string::npos)
        << reader.name << ": " << reader.error;
  }
  EXPECT_EQ(readers[2].error, "nesting deeper than 256 levels at line 1 column 257");
  EXPECT_TRUE(parse_json(nested(256)));
}

TEST(JsonWrite, StoredFileFormat) {
  Json value = Json::object();
  value["title"] = "中文 \"quoted\" D:\\path";
  value["duration"] = 212.0;
  value["list"] = Json::array();
  value["none"] = nullptr;
  EXPECT_EQ(write_pretty_json(value),
            "{\n  \"title\": \"中文 \\\"quoted\\\" D:\\\\path\",\n  \"duration\": 212.0,\n"
            "  \"list\": [],\n  \"none\": null\n}");
  EXPECT_EQ(write_pretty_json(Json::array()), "[]");
}

}  // namespace
}  // namespace vidlark

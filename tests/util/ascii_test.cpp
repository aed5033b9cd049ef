#include "util/ascii.hpp"

#include <gtest/gtest.h>

#include "util/json.hpp"

namespace vidlark {
namespace {

TEST(PercentEncode, KeepsUnreservedAndTheGivenBytesOnly) {
  struct Case {
    std::string_view text, keep, encoded;
  };
  for (const Case& c : {
           Case{"AZaz09-._~", "", "AZaz09-._~"},
           Case{"a b/c?d#e%", "", "a%20b%2Fc%3Fd%23e%25"},
           Case{"/home/用户/a b", "/", "/home/%E7%94%A8%E6%88%B7/a%20b"},
           Case{std::string_view("\0\xff", 2), "", "%00%FF"},
       }) {
    EXPECT_EQ(percent_encode(c.text, c.keep), c.encoded) << c.text;
  }
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Index.HTML ÄÖ İ"), "index.html ÄÖ İ");
  EXPECT_TRUE(equals_ignoring_ascii_case("FFMPEG.EXE", "ffmpeg.exe"));
  EXPECT_FALSE(equals_ignoring_ascii_case("ffmpeg.exe", "ffmpeg.ex"));
  EXPECT_FALSE(equals_ignoring_ascii_case("Ä", "ä"));
  EXPECT_TRUE(starts_with_ignoring_ascii_case("HTTPS://x", "https:"));
  EXPECT_FALSE(starts_with_ignoring_ascii_case("http", "https:"));
}

TEST(ParseJson, AnswersTheValueOrTheParsersMessage) {
  const auto parsed = parse_json(R"({"b": [1, 2], "a": null})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(write_compact_json(*parsed), R"({"b":[1,2],"a":null})");
  const auto bad = parse_json("{not json");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("parse error at line 1, column 3: syntax error"))
      << bad.error().message();
}

}  // namespace
}  // namespace vidlark

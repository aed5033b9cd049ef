#include "shell_core/received_links.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidlark::shell_core {
namespace {

// The import files a test's command line names, by name; a missing one cannot be read.
ReadImportFile files(std::map<std::string, std::string> texts) {
  return [texts = std::move(texts)](const std::string& name) -> std::optional<std::string> {
    const auto it = texts.find(name);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ReceivedLinks, ACommandLineGathersItsAddressesLinksAndFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Json expected;
  };
  const std::string huge(kMaxImportFileBytes + 1, 'a');
  const auto read =
      files({{"list.txt", "# mine\nhttps://a.test/1\n\nhttps://b.test/2\r\n"}, {"huge.txt", huge}});
  const Case cases[] = {
      {"nothing", {}, {{"accepted", Json::array()}, {"refused", Json::array()}}},
      {"an address and a link",
       {"https://a.test/1", "--", "vidlark://add?url=https%3A%2F%2Fc.test%2F3"},
       {{"accepted", {"https://a.test/1", "https://c.test/3"}}, {"refused", Json::array()}}},
      {"a file, its address already given once",
       {"https://a.test/1", "--import", "list.txt"},
       {{"accepted", {"https://a.test/1", "https://b.test/2"}}, {"refused", Json::array()}}},
      {"a file that cannot be read, one too large, and a refused address",
       {"--import=gone.txt", "--import", "huge.txt", "ftp://x.test/"},
       {{"accepted", Json::array()},
        {"refused",
         {{{"text", "ftp://x.test/"}, {"reason", "not-web-address"}},
          {{"text", "gone.txt"}, {"reason", "unreadable-file"}},
          {{"text", "huge.txt"}, {"reason", "unreadable-file"}}}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(received_links_json(addresses_from_command_line(c.args, read)), c.expected) << c.name;
}

TEST(ReceivedLinks, AHandOverWithAddressesIsDeliveredAndAlwaysShowsTheWindow) {
  links::Addresses none;
  links::Addresses some;
  some.add("https://a.test/1");
  links::Addresses refused_only;
  refused_only.refuse("-x", links::Refusal::unknown_option);
  EXPECT_FALSE(hand_over(none).deliver);
  EXPECT_TRUE(hand_over(some).deliver);
  EXPECT_TRUE(hand_over(refused_only).deliver);  // the page says what was refused
  for (const auto* addresses : {&none, &some, &refused_only})
    EXPECT_TRUE(hand_over(*addresses).show_main_window);
  // A second start at login finds the application running and shows nothing.
  EXPECT_FALSE(hand_over(none, /*hidden=*/true).show_main_window);
  EXPECT_TRUE(hand_over(some, /*hidden=*/true).show_main_window);
  EXPECT_TRUE(hidden_start({"--hidden"}));
  EXPECT_FALSE(hidden_start({"--", "--hidden"}));
  EXPECT_FALSE(hidden_start({"--hidden", "https://a.test/1"}));
}

TEST(ReceivedLinks, EachHandOverIsTakenOnceAndInOrder) {
  ReceivedLinks inbox;
  links::Addresses first;
  first.add("https://a.test/1");
  links::Addresses second;
  second.add("https://b.test/2");
  second.add("https://a.test/1");
  inbox.add(first);
  inbox.add(second);
  EXPECT_EQ(inbox.take()["accepted"], Json({"https://a.test/1", "https://b.test/2"}));
  EXPECT_EQ(inbox.take()["accepted"], Json::array());
}

TEST(ReceivedLinks, AHandedOverCommandLineRoundTripsAndNothingElseDecodes) {
  const HandedOverCommandLine command_line{
      {"https://a.test/视频", "--import", "C:\\list.txt", "--", "vidlark://add?url=x"},
      "C:\\Users\\me"};
  EXPECT_EQ(decode_command_line(encode_command_line(command_line)), command_line);
  EXPECT_EQ(decode_command_line(encode_command_line({})), HandedOverCommandLine{});
  const std::string too_long = encode_command_line({{std::string(kMaxHandedOverBytes, 'a')}, ""});
  for (const std::string& data :
       {std::string("not json"), std::string("[]"), std::string(R"({"args":[1],"directory":""})"),
        std::string(R"({"args":["a"]})"), std::string(R"({"args":"a","directory":""})"), too_long})
    EXPECT_EQ(decode_command_line(data), std::nullopt) << data.substr(0, 40);
}

}  // namespace
}  // namespace vidlark::shell_core

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/command_line.hpp"
#include "links/import_file.hpp"
#include "links/scheme_link.hpp"

namespace vidlark::links {
namespace {

using Refused = std::vector<RefusedAddress>;
using Accepted = std::vector<std::string>;

struct Expected {
  const char* name;
  std::string input;
  Accepted accepted;
  Refused refused;
};

void expect_addresses(const Addresses& got, const Expected& row) {
  EXPECT_EQ(got.accepted(), row.accepted) << row.name;
  EXPECT_EQ(got.refused(), row.refused) << row.name;
}

const std::string kLongAddress = "https://example.com/" + std::string(kMaxAddressBytes, 'a');

TEST(VidlarkLink, CarriesItsCheckedAddresses) {
  const Expected cases[] = {
      {"one address, percent-encoded",
       "vidlark://add?url=https%3A%2F%2Fwww.example.com%2Fwatch%3Fv%3D1%26list%3DPL2",
       {"https://www.example.com/watch?v=1&list=PL2"},
       {}},
      {"several, in order, each once",
       "vidlark://add?url=https%3A%2F%2Fa.example%2F1&url=https%3A%2F%2Fb.example%2F2"
       "&url=https%3A%2F%2Fa.example%2F1",
       {"https://a.example/1", "https://b.example/2"},
       {}},
      {"unencoded characters that need no encoding",
       "vidlark://add?url=https://a.example/v/1",
       {"https://a.example/v/1"},
       {}},
      {"UTF-8 and a space, encoded; a plus stays a plus",
       "vidlark://add?url=https%3A%2F%2F%E4%BE%8B%E5%AD%90.test%2F%E8%A7%86%E9%A2%91%3Fq%3Da%20b+c",
       {"https://例子.test/视频?q=a b+c"},
       {}},
      {"lower-case escapes, scheme and host in any case, a slash before the query",
       "VidLark://ADD/?url=https%3a%2f%2fa.example%2f1",
       {"https://a.example/1"},
       {}},
      {"other parameters and empty values are passed over",
       "vidlark://add?from=extension&url=&url=https%3A%2F%2Fa.example%2F1&urls=x",
       {"https://a.example/1"},
       {}},
      {"the link's fragment is no part of an address",
       "vidlark://add?url=https%3A%2F%2Fa.example%2F1#top",
       {"https://a.example/1"},
       {}},
      {"an encoded fragment is",
       "vidlark://add?url=https%3A%2F%2Fa.example%2F1%23t%3D42",
       {"https://a.example/1#t=42"},
       {}},
      {"no addresses at all", "vidlark://add", {}, {}},
  };
  for (const auto& row : cases) expect_addresses(parse_vidlark_link(row.input), row);
}

TEST(VidlarkLink, RefusesWhatATypedAddressWouldNotPass) {
  const Expected cases[] = {
      {"schemes other than http and https",
       "vidlark://add?url=file%3A%2F%2F%2Fetc%2Fpasswd&url=javascript%3Aalert(1)"
       "&url=ftp%3A%2F%2Fa.example%2F&url=https%3A%2F%2Fa.example%2F1",
       {"https://a.example/1"},
       {{"file:///etc/passwd", Refusal::not_web_address},
        {"javascript:alert(1)", Refusal::not_web_address},
        {"ftp://a.example/", Refusal::not_web_address}}},
      {"no host",
       "vidlark://add?url=https%3A%2F%2F%2Fv",
       {},
       {{"https:///v", Refusal::not_web_address}}},
      {"a line break would make two lines of a batch",
       "vidlark://add?url=https%3A%2F%2Fa.example%2F1%0Ahttps%3A%2F%2Fb.example%2F",
       {},
       {{"https://a.example/1\nhttps://b.example/", Refusal::not_web_address}}},
      {"a broken escape",
       "vidlark://add?url=https%3A%2F%2Fa.example%2F%G1&url=https%3A%2F%2Fa.example%2F%2",
       {},
       {{"https%3A%2F%2Fa.example%2F%G1", Refusal::bad_encoding},
        {"https%3A%2F%2Fa.example%2F%2", Refusal::bad_encoding}}},
      {"decoded bytes that are no UTF-8",
       "vidlark://add?url=https%3A%2F%2Fa.example%2F%FF",
       {},
       {{"https://a.example/\xEF\xBF\xBD", Refusal::bad_encoding}}},
      {"an address too long, cut when shown",
       "vidlark://add?url=" + kLongAddress,
       {},
       {{kLongAddress.substr(0, kMaxShownBytes) + "…", Refusal::too_long}}},
      {"another action",
       "vidlark://start?url=https%3A%2F%2Fa.example%2F1",
       {},
       {{"vidlark://start?url=https%3A%2F%2Fa.example%2F1", Refusal::not_vidlark_link}}},
      {"no authority",
       "vidlark:add?url=https%3A%2F%2Fa.example%2F1",
       {},
       {{"vidlark:add?url=https%3A%2F%2Fa.example%2F1", Refusal::not_vidlark_link}}},
  };
  for (const auto& row : cases) expect_addresses(parse_vidlark_link(row.input), row);
}

TEST(VidlarkLink, ALinkTooLongIsRefusedWholeAndUnread) {
  std::string link = "vidlark://add?url=https%3A%2F%2Fa.example%2F1";
  while (link.size() <= kMaxLinkBytes) link += "&url=https%3A%2F%2Fa.example%2F2";
  const auto got = parse_vidlark_link(link);
  EXPECT_TRUE(got.accepted().empty());
  ASSERT_EQ(got.refused().size(), 1u);
  EXPECT_EQ(got.refused()[0].reason, Refusal::too_long);
  EXPECT_EQ(got.refused()[0].text, link.substr(0, kMaxShownBytes) + "…");
}

TEST(VidlarkLink, ACutNeverSplitsACharacter) {
  const std::string address = "https://a.example/" + std::string(kMaxShownBytes - 19, 'a') +
                              "视频" + std::string(kMaxAddressBytes, 'b');
  const auto got = parse_vidlark_link("vidlark://add?url=" + address);
  ASSERT_EQ(got.refused().size(), 1u);
  // The cut falls inside the first character, which is left out whole.
  EXPECT_EQ(got.refused()[0].text, address.substr(0, kMaxShownBytes - 1) + "…");
}

TEST(ImportFile, OneAddressALineWithCommentsAndBlankLinesSkipped) {
  const Expected cases[] = {
      {"comments, blank lines, spaces and CRLF",
       "\xEF\xBB\xBF# my list\r\n\r\n  https://a.example/1  \r\n\t\r\n   # indented comment\r\n"
       "https://b.example/2#t=3\r\nhttps://a.example/1\r\n",
       {"https://a.example/1", "https://b.example/2#t=3"},
       {}},
      {"the last line without its line end",
       "https://a.example/1\nhttps://b.example/2",
       {"https://a.example/1", "https://b.example/2"},
       {}},
      {"the rest listed as refused, in order",
       "https://a.example/1\nfile:///home/me/v.mp4\nwww.example.com/v\n\xFFhttps://c.example/\n" +
           kLongAddress + "\nvidlark://add?url=https%3A%2F%2Fa.example%2F2\n",
       {"https://a.example/1"},
       {{"file:///home/me/v.mp4", Refusal::not_web_address},
        {"www.example.com/v", Refusal::not_web_address},
        {"\xEF\xBF\xBDhttps://c.example/", Refusal::bad_encoding},
        {kLongAddress.substr(0, kMaxShownBytes) + "…", Refusal::too_long},
        {"vidlark://add?url=https%3A%2F%2Fa.example%2F2", Refusal::not_web_address}}},
      {"nothing but comments", "# one\n#two\n\n", {}, {}},
      {"empty", "", {}, {}},
  };
  for (const auto& row : cases) expect_addresses(parse_import_file(row.input), row);
}

TEST(CommandLine, AddressesLinksAndImportFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Accepted accepted;
    Refused refused;
    std::vector<std::string> import_files;
    bool hidden = false;
  } cases[] = {
      {"a plain start", {}, {}, {}, {}},
      {"the start at login", {"--hidden"}, {}, {}, {}, true},
      {"hidden beside an address",
       {"https://a.example/1", "--hidden"},
       {"https://a.example/1"},
       {},
       {},
       true},
      {"--hidden after -- is no option",
       {"--", "--hidden"},
       {},
       {{"--hidden", Refusal::not_web_address}},
       {}},
      {"addresses and a link, in order",
       {"https://a.example/1", "vidlark://add?url=https%3A%2F%2Fb.example%2F2", "ftp://c.example/"},
       {"https://a.example/1", "https://b.example/2"},
       {{"ftp://c.example/", Refusal::not_web_address}},
       {}},
      {"import files in both spellings",
       {"--import", "list.txt", "--import=/home/me/more list.txt", "https://a.example/1"},
       {"https://a.example/1"},
       {},
       {"list.txt", "/home/me/more list.txt"}},
      {"after -- nothing is an option",
       {"--", "vidlark://add?url=https%3A%2F%2Fa.example%2F1", "--import", "/etc/passwd"},
       {"https://a.example/1"},
       {{"--import", Refusal::not_web_address}, {"/etc/passwd", Refusal::not_web_address}},
       {}},
      {"a link that broke out of its quotes brings no option along",
       {"--", "vidlark://add?url=", "--import=C:\\Users\\me\\secret.txt"},
       {},
       {{"--import=C:\\Users\\me\\secret.txt", Refusal::not_web_address}},
       {}},
      {"unknown options and an --import without its file",
       {"--verbose", "-x", "--import=", "--import"},
       {},
       {{"--verbose", Refusal::unknown_option},
        {"-x", Refusal::unknown_option},
        {"--import=", Refusal::missing_file_name},
        {"--import", Refusal::missing_file_name}},
       {}},
  };
  for (const auto& row : cases) {
    const auto got = parse_command_line(row.args);
    EXPECT_EQ(got.addresses.accepted(), row.accepted) << row.name;
    EXPECT_EQ(got.addresses.refused(), row.refused) << row.name;
    EXPECT_EQ(got.import_files, row.import_files) << row.name;
    EXPECT_EQ(got.hidden, row.hidden) << row.name;
    EXPECT_EQ(got.empty(), row.accepted.empty() && row.refused.empty() && row.import_files.empty())
        << row.name;
  }
}

}  // namespace
}  // namespace vidlark::links

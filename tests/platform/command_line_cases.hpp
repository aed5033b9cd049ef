#pragma once

#include <string>
#include <vector>

namespace vidlark::platform::testing {

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  std::string line;  // after the quoted program "p"
};

inline const std::vector<CommandLineCase>& command_line_cases() {
  static const std::vector<CommandLineCase> cases = {
      {"plain words stay bare", {"--version", "-U"}, R"( --version -U)"},
      {"a space is quoted", {"a b"}, R"( "a b")"},
      {"an empty argument is a pair of quotes", {"", "x"}, R"( "" x)"},
      {"a quote is escaped", {R"(say "hi")"}, R"( "say \"hi\"")"},
      {"backslashes without a quote stay single", {R"(C:\dir\file)"}, R"( C:\dir\file)"},
      {"a trailing backslash in quotes is doubled", {R"(C:\my dir\)"}, R"( "C:\my dir\\")"},
      {"backslashes before a quote are doubled", {R"(a\"b)"}, R"( "a\\\"b")"},
      {"a lone quote", {R"(")"}, R"( "\"")"},
      {"tabs and newlines are quoted", {"a\tb", "c\nd"}, " \"a\tb\" \"c\nd\""},
      {"non-ASCII text passes through", {"中文 ü", "日本"}, " \"中文 ü\" 日本"},
      {"shell characters mean nothing",
       {"; rm -rf /", "%PATH%", "a&b|c"},
       R"( "; rm -rf /" %PATH% a&b|c)"},
  };
  return cases;
}

}  // namespace vidlark::platform::testing

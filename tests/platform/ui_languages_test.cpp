#include "platform/ui_languages.hpp"

#include <gtest/gtest.h>

namespace vidlark::platform {
namespace {

struct Case {
  const char* name;
  std::vector<std::string_view> locale_names;
  std::vector<std::string> tags;
};

TEST(UiLanguages, LocaleNamesBecomeTagsMostWantedFirst) {
  const Case cases[] = {
      {"a Chinese LANG", {"zh_CN.UTF-8", "zh_CN", "zh.UTF-8", "zh", "C"}, {"zh-CN", "zh"}},
      {"LANGUAGE with a list", {"en_GB", "en", "zh_CN", "zh", "C"}, {"en-GB", "en", "zh-CN", "zh"}},
      {"a modifier", {"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr-RS", "sr"}},
      {"the C locale only", {"C.UTF-8", "C"}, {}},
      {"POSIX", {"POSIX"}, {}},
      {"nothing at all", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(language_tags(c.locale_names), c.tags) << c.name;
}

}  // namespace
}  // namespace vidlark::platform

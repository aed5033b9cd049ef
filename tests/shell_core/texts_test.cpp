#include "shell_core/texts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui_languages.hpp"
#include "shell_core/close_question.hpp"
#include "shell_core/language.hpp"
#include "shell_core/page_recovery.hpp"
#include "shell_core/window_requests.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::shell_core {
namespace {

// Every text in both languages, with the same placeholders, so that no surface shows a key
// or a lost value in one of them.
TEST(Catalogues, BothLanguagesHoldTheSameKeysWithTheSamePlaceholders) {
  const auto& chinese = texts::catalogue(Language::Chinese);
  const auto& english = texts::catalogue(Language::English);
  ASSERT_FALSE(chinese.empty());
  for (const auto& [key, text] : chinese) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(text.empty());
    const auto found = english.find(key);
    ASSERT_NE(found, english.end()) << "missing in English";
    EXPECT_FALSE(found->second.empty());
    EXPECT_EQ(texts::placeholders(found->second), texts::placeholders(text));
  }
  for (const auto& [key, text] : english) EXPECT_TRUE(chinese.contains(key)) << key;
}

TEST(Texts, FillsNamedPlaceholdersOnlyAndOnlyOnce) {
  struct Case {
    const char* name;
    const char* pattern;
    texts::Values values;
    const char* expected;
  };
  const Case cases[] = {
      {"named", "{a} and {b}", {{"b", "2"}, {"a", "1"}}, "1 and 2"},
      {"repeated", "{a}{a}", {{"a", "x"}}, "xx"},
      {"no value stays", "{a} {missing}", {{"a", "1"}}, "1 {missing}"},
      {"not a placeholder", "{ a } {} {", {{"a", "1"}}, "{ a } {} {"},
      {"a value is not filled again", "{a}", {{"a", "{b}"}, {"b", "no"}}, "{b}"},
      {"printf forms are text", "%s %n {a}", {{"a", "%d"}}, "%s %n %d"},
  };
  for (const auto& c : cases) EXPECT_EQ(texts::fill(c.pattern, c.values), c.expected) << c.name;
  EXPECT_EQ(texts::placeholders("{count} of {total}, {count} { x }"),
            (std::set<std::string>{"count", "total"}));
}

TEST(Texts, AnUnknownKeyReadsAsTheKey) {
  EXPECT_EQ(texts::text_in(Language::English, "no.such.key"), "no.such.key");
}

TEST(Language, TheSettingChoosesAndSystemFollowsTheFirstKnownUiLanguage) {
  struct Case {
    const char* name;
    const char* setting;
    std::vector<std::string> system;
    Language expected;
  };
  const Case cases[] = {
      {"chinese setting", "zh-CN", {"en_US.UTF-8"}, Language::Chinese},
      {"english setting", "en", {"zh_CN.UTF-8"}, Language::English},
      {"system chinese locale", "system", {"zh_CN.UTF-8"}, Language::Chinese},
      {"any chinese", "system", {"zh-Hant-TW"}, Language::Chinese},
      {"bare zh", "system", {"zh"}, Language::Chinese},
      {"upper case", "system", {"ZH_tw"}, Language::Chinese},
      {"english first", "system", {"en_GB", "zh_CN"}, Language::English},
      {"unknown ones skipped", "system", {"fr_FR", "de", "zh_CN"}, Language::Chinese},
      {"only others", "system", {"fr_FR.UTF-8", "ja-JP"}, Language::English},
      {"c locale", "system", {"C.UTF-8", "zh_CN"}, Language::English},
      {"nothing set", "system", {}, Language::English},
      {"unknown setting as system", "fr", {"zh_CN"}, Language::Chinese},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_language(c.setting, c.system), c.expected) << c.name;
}

#ifdef _WIN32
TEST(Language, TheSystemNamesTheUsersUiLanguages) {
  const auto languages = platform::ui_languages();
  ASSERT_FALSE(languages.empty());
  EXPECT_FALSE(languages[0].empty());
}
#else
// Restores the variables it changed, so that no later test sees them.
class Environment {
 public:
  void set(const char* name, const char* value) {
    const char* was = std::getenv(name);
    saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string> > > saved_;
};

TEST(Language, TheSystemsLanguagesComeInTheOrderTheyApply) {
  Environment environment;
  environment.set("LANGUAGE", "fr::zh_TW");
  environment.set("LC_ALL", "");
  environment.set("LC_MESSAGES", nullptr);
  environment.set("LANG", "en_GB.UTF-8");
  EXPECT_EQ(platform::ui_languages(), (std::vector<std::string>{"fr", "zh_TW", "en_GB.UTF-8"}));
  set_language("system");
  EXPECT_EQ(current_language(), Language::Chinese);
  environment.set("LANGUAGE", nullptr);
  set_language("system");
  EXPECT_EQ(current_language(), Language::English);
  set_language("zh-CN");
}
#endif

// Saving the settings reaches the shell as the host's language change.
TEST(Language, LaterTextsFollowAChangeAtOnce) {
  struct NoShell : WindowPrimitives {
    void post(std::function<void()>) override {}
    void close_window(const std::string&) override {}
    void show_window(const std::string&) override {}
    void quit() override {}
    void show_notification(const Notification&) override {}
  } shell;
  WindowRequests requests(shell);
  commands::WindowHost& host = requests;
  host.language_changed("en");
  EXPECT_EQ(current_language(), Language::English);
  const CloseQuestion english = close_question(3);
  EXPECT_EQ(english.heading, "Unfinished downloads: 3");  // one or many alike
  EXPECT_EQ(english.buttons[2].text, "Keep them for next time");
  EXPECT_EQ(failure_log_line("main", PageFailure::BrowserEnded, Recovery::Recreate, "WebKit"),
            "main window: the WebKit browser process ended unexpectedly, WebKit was started again");
  host.language_changed("zh-CN");
  EXPECT_EQ(close_question(3).heading, "还有 3 个下载未完成");
}

// A download's notification is raised by the backend, which knows no language: its title is
// worded from the catalogue key it carries.
TEST(Language, ANotificationsTitleIsInTheLanguageChosenWhenItIsRaised) {
  struct TitleShell : WindowPrimitives {
    void post(std::function<void()> work) override { work(); }
    void close_window(const std::string&) override {}
    void show_window(const std::string&) override {}
    void quit() override {}
    void show_notification(const Notification& notification) override {
      titles.push_back(notification.title);
    }
    std::vector<std::string> titles;
  } shell;
  WindowRequests requests(shell);
  commands::WindowHost& host = requests;
  host.language_changed("en");
  host.notify({"a", "下载完成", "v", "notification.downloadFinished"});
  host.notify({"b", "下载失败", "v", "notification.downloadFailed"});
  host.language_changed("zh-CN");
  host.notify({"c", "下载失败", "v", "notification.downloadFailed"});
  host.notify({"d", "别的标题", "v"});
  EXPECT_EQ(shell.titles, (std::vector<std::string>{"Download finished", "Download failed",
                                                    "下载失败", "别的标题"}));
}

TEST(Language, TheStoredSettingIsReadWhereThereIsOneAndIsSystemOtherwise) {
  testing::TempProfile profile;
  const auto write = [&](const std::string& content) {
    std::ofstream(profile.data_dir() / "settings.json", std::ios::binary) << content;
  };
  EXPECT_EQ(stored_language_setting(), "system");  // no file
  write(R"({"theme": "dark", "language": "en"})");
  EXPECT_EQ(stored_language_setting(), "en");
  write(R"({"theme": "dark"})");
  EXPECT_EQ(stored_language_setting(), "system");
  write(R"({"language": 3})");
  EXPECT_EQ(stored_language_setting(), "system");
  write("{not json");
  EXPECT_EQ(stored_language_setting(), "system");
}

}  // namespace
}  // namespace vidlark::shell_core

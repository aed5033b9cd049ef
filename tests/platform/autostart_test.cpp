#include "platform/autostart.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_profile.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vidlark::platform {
namespace {

TEST(Autostart, TheExecLineQuotesWhatTheDesktopEntryRulesReserve) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* expected;
  };
  const Case cases[] = {
      {"plain", {"/usr/bin/vidlark", "--hidden"}, "/usr/bin/vidlark --hidden"},
      {"a space", {"/opt/my apps/vidlark", "--hidden"}, "\"/opt/my apps/vidlark\" --hidden"},
      {"shell characters",
       {"/opt/$(rm -rf ~)/`x`;a&b", "--hidden"},
       "\"/opt/\\\\$(rm -rf ~)/\\\\`x\\\\`;a&b\" --hidden"},
      {"a quote and a backslash", {"/o\"p\\t", "--hidden"}, "\"/o\\\\\"p\\\\\\\\t\" --hidden"},
      {"a field code", {"/opt/100%u/vidlark"}, "/opt/100%%u/vidlark"},
      {"a line break", {"/opt/a\nb"}, "\"/opt/a\\nb\""},
      {"empty", {""}, "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_line(c.args), c.expected) << c.name;
}

TEST(Autostart, TheRunKeyCommandQuotesTheProgramAndStartsItHidden) {
  EXPECT_EQ(run_key_command(L"C:\\Users\\李 雷\\AppData\\Local\\Programs\\Vidlark\\vidlark.exe"),
            L"\"C:\\Users\\李 雷\\AppData\\Local\\Programs\\Vidlark\\vidlark.exe\" --hidden");
}

#ifndef _WIN32
TEST(Autostart, TheEntryIsWrittenIntoTheConfigFolderAndRemovedWhenTurnedOff) {
  const testing::TempProfile profile;
  const std::filesystem::path entry = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) /
                                      "autostart/app.vidlark.desktop.desktop";
  EXPECT_EQ(autostart_enabled(), false);
  ASSERT_TRUE(set_autostart(true));
  EXPECT_EQ(autostart_enabled(), true);
  const std::string text = testing::read_text(entry);
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_NE(text.find("\nExec=" + desktop_exec_line({program, "--hidden"}) + "\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
  // Nothing but the entry is left in the folder: it was written through a temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);

  ASSERT_TRUE(set_autostart(false));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(autostart_enabled(), false);
  EXPECT_TRUE(set_autostart(false)) << "removing an absent entry";
}

TEST(Autostart, AnEntryRemovedByHandReadsAsOff) {
  const testing::TempProfile profile;
  ASSERT_TRUE(set_autostart(true));
  std::filesystem::remove(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) /
                          "autostart/app.vidlark.desktop.desktop");
  EXPECT_EQ(autostart_enabled(), false);
}
#else
// A key of the test's own in the Run key's place, removed afterwards.
class TestRunKey {
 public:
  static constexpr const wchar_t* kKey = L"Software\\app.vidlark.desktop-tests\\Run";
  TestRunKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    windows::testing::set_run_key(kKey);
  }
  ~TestRunKey() {
    windows::testing::set_run_key(L"");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\app.vidlark.desktop-tests");
  }
};

TEST(Autostart, TheRunValueNamesThisProgramHiddenAndGoesWhenTurnedOff) {
  const TestRunKey key;
  EXPECT_EQ(autostart_enabled(), false);
  ASSERT_TRUE(set_autostart(true));
  EXPECT_EQ(autostart_enabled(), true);
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  wchar_t value[2 * MAX_PATH] = L"";
  DWORD size = sizeof(value);
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, TestRunKey::kKey, L"Vidlark", RRF_RT_REG_SZ, nullptr,
                         value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(value), run_key_command(program));

  ASSERT_TRUE(set_autostart(false));
  EXPECT_EQ(autostart_enabled(), false);
  EXPECT_TRUE(set_autostart(false)) << "removing an absent value";
}
#endif

}  // namespace
}  // namespace vidlark::platform

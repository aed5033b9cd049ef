// Cases that exist on Windows only: the system's own parser, known folders and the
// replacement of files.
#include <gtest/gtest.h>
#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shellapi.h>
#include <shlobj.h>

#include "command_line_cases.hpp"
#include "platform/atomic_file.hpp"
#include "platform/command_line.hpp"
#include "platform/platform.hpp"
#include "platform/windows/known_folders.hpp"
#include "platform/windows/wide.hpp"
#include "storage/store.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::platform {
namespace {

std::vector<std::string> split_by_the_system(const std::string& line) {
  int count = 0;
  wchar_t** parts = CommandLineToArgvW(windows::widen(line).c_str(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(windows::narrow(parts[i]));
  LocalFree(parts);
  return args;
}

TEST(WindowsCommandLine, CommandLineToArgvWGivesBackEveryArgument) {
  for (const auto& c : testing::command_line_cases()) {
    EXPECT_EQ(split_by_the_system(windows_command_line("C:\\p.exe", c.args)), c.args) << c.name;
  }
}

HRESULT failing_known_folder(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* path) {
  *path = nullptr;
  return E_FAIL;
}

TEST(KnownFolders, AFailingShellGivesUnknownPathAndNoDownloads) {
  windows::testing::set_known_folder_function(failing_known_folder);
  const auto data = user_data_dir();
  const auto app = storage::get_app_dir();
  const auto downloads = downloads_dir();
  windows::testing::set_known_folder_function(nullptr);
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().message(), "unknown path");
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message(), "unknown path");
  EXPECT_EQ(downloads, "");
}

TEST(KnownFolders, TheShellsRoamingAppDataAndDownloadsAreAbsolute) {
  const auto data = user_data_dir();
  ASSERT_TRUE(data) << data.error().message();
  EXPECT_TRUE(data->is_absolute());
  EXPECT_TRUE(std::filesystem::path(downloads_dir()).is_absolute());
}

TEST(AtomicFileOnWindows, ReplacesAnExistingFileAndLeavesItWhenNotCommitted) {
  vidlark::testing::TempProfile profile;
  const auto target = profile.root() / "yt-dlp.exe";
  ASSERT_TRUE(write_file_atomically(target, "old"));
  ASSERT_TRUE(write_file_atomically(target, "new"));
  EXPECT_EQ(read_file(target).value_or(""), "new");
  {
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("half"));
  }
  EXPECT_EQ(read_file(target).value_or(""), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(profile.root()),
                          std::filesystem::directory_iterator()),
            2);  // the target and the home folder: no temporary file left
}

TEST(SystemErrors, ReadAsTheSystemsMessageAndNumber) {
  vidlark::testing::TempProfile profile;
  const auto missing = read_file(profile.root() / "no" / "file");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().ends_with(" (os error 3)")) << missing.error().message();
  EXPECT_GT(missing.error().message().size(), std::string(" (os error 3)").size());
}

}  // namespace
}  // namespace vidlark::platform

// Cases that exist on Windows only: the system's own parser, known folders and the
// replacement of files.
#include <gtest/gtest.h>
#include <windows.h>
// The other Windows headers need windows.h before them.
#include <shellapi.h>
#include <shlobj.h>

#include <thread>

#include "command_line_cases.hpp"
#include "platform/atomic_file.hpp"
#include "platform/command_line.hpp"
#include "platform/platform.hpp"
#include "platform/windows/child_environment.hpp"
#include "platform/windows/known_folders.hpp"
#include "platform/windows/wide.hpp"
#include "storage/store.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"
#include "support/waits.hpp"
#include "util/paths.hpp"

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

// A scanner or indexer holding the replaced file for a moment delays the replace; it does
// not fail it.
TEST(AtomicFileOnWindows, AReplaceWaitsForAFileAnotherProgramHoldsForAMoment) {
  vidlark::testing::TempProfile profile;
  const auto target = profile.root() / "jobs.json";
  ASSERT_TRUE(write_file_atomically(target, "old"));
  HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread release([held] {
    Sleep(300);
    CloseHandle(held);
  });
  const auto written = write_file_atomically(target, "new");
  release.join();
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(read_file(target).value_or(""), "new");
}

TEST(ChildEnvironment, PythonWritesItsStreamsInUtf8AndTheRestIsKept) {
  using Entries = std::vector<std::wstring>;
  struct Case {
    const char* name;
    Entries given;
    Entries expected;
  };
  const Case cases[] = {
      {"added",
       {L"=C:=C:\\", L"PATH=C:\\bin"},
       {L"=C:=C:\\", L"PATH=C:\\bin", L"PYTHONIOENCODING=utf-8"}},
      {"replaced whatever its case",
       {L"PythonIoEncoding=cp936", L"TEMP=C:\\t"},
       {L"PYTHONIOENCODING=utf-8", L"TEMP=C:\\t"}},
      {"a longer name is another variable",
       {L"PYTHONIOENCODINGX=1"},
       {L"PYTHONIOENCODINGX=1", L"PYTHONIOENCODING=utf-8"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windows::with_utf8_python_io(c.given), c.expected) << c.name;
  EXPECT_EQ(windows::environment_block({L"A=1", L"B=2"}), std::wstring(L"A=1\0B=2\0\0", 9));
}

// The application crashes or is killed while a tool runs: the tool and what it started end
// with it, rather than write on into files the next start offers to resume.
TEST(ChildProcesses, EndWhenTheApplicationThatStartedThemIsKilled) {
  vidlark::testing::TempProfile profile;
  const auto tool_pid = profile.root() / "tool.pid";
  const auto helper_pid = profile.root() / "helper.pid";
  std::wstring line = L"\"" + windows::widen(JOB_OWNER) + L"\" \"" + windows::widen(TEST_CHILD) +
                      L"\" pid-file \"" + tool_pid.wstring() + L"\" helper 600000 \"" +
                      helper_pid.wstring() + L"\" sleep 600000";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION owner{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &owner));
  CloseHandle(owner.hThread);
  std::optional<long> tool, helper;
  const bool started = vidlark::testing::eventually([&] {
    tool = vidlark::testing::read_pid(tool_pid);
    helper = vidlark::testing::read_pid(helper_pid);
    return tool && helper;
  });
  // Held before the kill, so the numbers cannot name other processes afterwards.
  HANDLE tool_process = tool ? OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(*tool)) : nullptr;
  HANDLE helper_process =
      helper ? OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(*helper)) : nullptr;
  TerminateProcess(owner.hProcess, 9);
  WaitForSingleObject(owner.hProcess, INFINITE);
  CloseHandle(owner.hProcess);
  ASSERT_TRUE(started) << "the tool and its helper did not start";
  ASSERT_TRUE(tool_process && helper_process);
  const DWORD bound = static_cast<DWORD>(vidlark::testing::kGenerousBound.count());
  EXPECT_EQ(WaitForSingleObject(tool_process, bound), WAIT_OBJECT_0) << "the tool runs on";
  EXPECT_EQ(WaitForSingleObject(helper_process, bound), WAIT_OBJECT_0) << "its helper runs on";
  CloseHandle(tool_process);
  CloseHandle(helper_process);
  vidlark::testing::end_process(*tool);  // only when the case failed
  vidlark::testing::end_process(*helper);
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

#include "storage/store.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <thread>

#include "platform/profile.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"

#ifndef _WIN32
// The test is linked with --wrap=rename: every rename of the program comes here, so a test
// can stop a store between writing its new file and renaming it into place.
namespace {
bool die_before_rename = false;
}  // namespace

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_rename(const char* from, const char* to) {
  if (die_before_rename) _exit(0);
  return __real_rename(from, to);
}
#endif

namespace vidlark::storage {
namespace {

namespace fs = std::filesystem;
using vidlark::testing::read_text;
using vidlark::testing::TempProfile;
using vidlark::testing::write_text;

HistoryItem item(std::string id, std::string stamp = "2024-01-01T00:00:00Z") {
  return HistoryItem{id,
                     "标题 " + id,
                     "https://i.example/" + id + ".jpg",
                     "https://v.example/" + id,
                     "D:\\Videos",
                     *parse_rfc3339(stamp),
                     "success",
                     "mp4"};
}

std::vector<std::string> ids(const std::vector<HistoryItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}

class Store : public ::testing::Test {
 protected:
  fs::path settings_file() const { return profile.data_dir() / "settings.json"; }
  fs::path history_file() const { return profile.data_dir() / "history.json"; }
  TempProfile profile;
};

TEST_F(Store, AFreshProfileAnswersDefaultsAndCreatesOnlyTheDataFolder) {
  const auto settings = load_settings();
  ASSERT_TRUE(settings) << settings.error().message();
  EXPECT_EQ(*settings, (Settings{profile.downloads().string(), "system", std::nullopt}));
  const auto history = load_history();
  ASSERT_TRUE(history);
  EXPECT_TRUE(history->empty());
  EXPECT_TRUE(fs::is_directory(profile.data_dir()));
  EXPECT_TRUE(fs::is_empty(profile.data_dir()));
}

// The page's tests read the same table, so a default changed on one side only fails.
TEST_F(Store, DefaultsAreTheSharedTableForAFreshProfileAndForAFileOfAnEarlierVersion) {
  const auto table = parse_json(read_text(VIDLARK_SETTINGS_DEFAULTS));
  ASSERT_TRUE(table) << table.error().message();
  // Member order aside: nlohmann::json compares objects as maps.
  const auto members_but_folder = [](const Json& record) {
    auto members = nlohmann::json::parse(record.dump());
    members.erase("download_path");
    return members;
  };
  const auto expected = nlohmann::json::parse(table->at("defaults").dump());
  EXPECT_EQ(members_but_folder(to_json(*load_settings())), expected);
  write_text(settings_file(), R"({"download_path": "/v", "theme": "system"})");
  EXPECT_EQ(members_but_folder(to_json(*load_settings())), expected);
}

// Windows asks the shell for the folder; its failure is a platform test there.
TEST_F(Store, DownloadsFolderIsEmptyWhenThereIsNoneLinuxOnly) {
  if (platform::native_profile().system_name == "Windows")
    GTEST_SKIP() << "the Downloads folder comes from the shell on Windows";
  fs::remove(profile.root() / "config" / "user-dirs.dirs");
  fs::remove(profile.downloads());
  EXPECT_EQ(load_settings()->download_path, "");
}

// The yt-dlp members of a record of defaults, as the file holds them.
const std::string kDefaultYtdlpText =
    "  \"cookies\": {\n    \"source\": \"none\",\n    \"browser\": \"firefox\",\n"
    "    \"profile\": \"\",\n    \"file\": \"\"\n  },\n"
    "  \"sponsorblock\": {\n    \"mode\": \"off\",\n    \"categories\": [\n      \"sponsor\"\n    "
    "]\n  },\n"
    "  \"embed_metadata\": true,\n  \"rate_limit\": \"\",\n  \"proxy\": \"\",\n"
    "  \"filename_template\": \"%(title)s.%(ext)s\"\n}";

TEST_F(Store, SettingsAreWrittenInTheStoredFormat) {
  ASSERT_TRUE(
      store_settings(Settings{"D:\\视频", "dark", parse_rfc3339("2024-05-01T12:00:01.5+02:00")}));
  EXPECT_EQ(
      read_text(settings_file()),
      "{\n  \"download_path\": \"D:\\\\视频\",\n  \"theme\": \"dark\",\n"
      "  \"last_updated\": \"2024-05-01T10:00:01.500Z\",\n  \"max_concurrent_downloads\": 3,\n"
      "  \"notifications\": true,\n  \"language\": \"system\",\n"
      "  \"skip_downloaded\": true,\n  \"close_action\": \"ask\",\n" +
          kDefaultYtdlpText);
  Settings changed{"x", "light", std::nullopt, 10, false, "en"};
  changed.ytdlp.cookies = {CookieSource::Browser, "chrome", "Profile 1", ""};
  changed.ytdlp.sponsorblock = {SponsorBlockMode::Remove, {"sponsor", "intro"}};
  changed.ytdlp.proxy = "http://127.0.0.1:7890";
  changed.close_action = "tray";
  ASSERT_TRUE(store_settings(changed));
  EXPECT_EQ(read_text(settings_file()),
            "{\n  \"download_path\": \"x\",\n  \"theme\": \"light\",\n  \"last_updated\": null,\n"
            "  \"max_concurrent_downloads\": 10,\n  \"notifications\": false,\n"
            "  \"language\": \"en\",\n"
            "  \"skip_downloaded\": true,\n"
            "  \"close_action\": \"tray\",\n"
            "  \"cookies\": {\n    \"source\": \"browser\",\n    \"browser\": \"chrome\",\n"
            "    \"profile\": \"Profile 1\",\n    \"file\": \"\"\n  },\n"
            "  \"sponsorblock\": {\n    \"mode\": \"remove\",\n"
            "    \"categories\": [\n      \"sponsor\",\n      \"intro\"\n    ]\n  },\n"
            "  \"embed_metadata\": true,\n  \"rate_limit\": \"\",\n"
            "  \"proxy\": \"http://127.0.0.1:7890\",\n"
            "  \"filename_template\": \"%(title)s.%(ext)s\"\n}");
  EXPECT_EQ(*load_settings(), changed);
}

TEST_F(Store, SettingsOfAnEarlierVersionLoadWithTheDefaultsOfLaterMembers) {
  write_text(settings_file(),
             "{\n  \"download_path\": \"x\",\n  \"theme\": \"dark\",\n  \"last_updated\": null\n}");
  EXPECT_EQ(*load_settings(), (Settings{"x", "dark", std::nullopt, 3, true}));
  // A value edited by hand beyond the range is brought into it rather than refused.
  for (const auto& [stored, used] : {std::pair{"0", 1}, std::pair{"12", 10}, std::pair{"2.6", 3}}) {
    write_text(settings_file(), std::string(R"({"download_path": "x", "theme": "dark", )") +
                                    R"("max_concurrent_downloads": )" + stored + "}");
    EXPECT_EQ(load_settings()->max_concurrent_downloads, used) << stored;
  }
}

TEST_F(Store, MissingLastUpdatedReadsAsNull) {
  write_text(settings_file(), "{\"download_path\": \"x\", \"theme\": \"dark\"}");
  ASSERT_TRUE(load_settings());
  EXPECT_FALSE(load_settings()->last_updated);
}

// The files this test moved aside, as the store reports them.
std::vector<SetAsideFile> moved_since(size_t before) {
  auto all = set_aside_files();
  return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
}

TEST_F(Store, ContentThatIsNoRecordIsMovedAsideAndRecordingGoesOn) {
  struct Case {
    const char* name;
    std::string content;
    const char* reason;
  };
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const Case cases[] = {
      {"random bytes", "\x89PNG\r\n\x1a\n\xff\xfe", "stream did not contain valid UTF-8"},
      {"not JSON", "[{oops", nullptr},
      {"byte-order mark", "\xEF\xBB\xBF[]", "unexpected byte-order mark at line 1 column 1"},
      {"not the record's shape", "{\n  \"download_path\": \"x\"\n}", nullptr},
      {"nested too deep", deep, "nesting deeper than 256 levels at line 1 column 257"},
  };
  for (const auto& c : cases) {
    for (const fs::path& file : {settings_file(), history_file()}) {
      write_text(file, c.content);
      const size_t before = set_aside_files().size();
      SetAsideFile watched;
      {
        SetAsideWatch watch([&](const SetAsideFile& moved) { watched = moved; });
        if (file == settings_file()) {
          EXPECT_EQ(load_settings(), default_settings()) << c.name;
        } else {
          ASSERT_TRUE(add_history_item(item("next"))) << c.name;
          EXPECT_EQ(ids(*load_history()), std::vector<std::string>{"next"}) << c.name;
        }
      }
      const auto moved = moved_since(before);
      ASSERT_EQ(moved.size(), 1u) << c.name;
      EXPECT_EQ(moved[0].file, file.filename().string());
      EXPECT_EQ(moved[0].moved_to.parent_path(), profile.data_dir());
      EXPECT_TRUE(
          moved[0].moved_to.filename().string().starts_with(file.filename().string() + ".corrupt-"))
          << moved[0].moved_to;
      EXPECT_EQ(read_text(moved[0].moved_to), c.content) << c.name;
      if (c.reason) {
        EXPECT_EQ(moved[0].reason, c.reason) << c.name;
      }
      EXPECT_EQ(watched.moved_to, moved[0].moved_to) << c.name;
      fs::remove(moved[0].moved_to);
      fs::remove(file);
    }
  }
}

TEST_F(Store, ACopyMovedAsideIsNeverReplacedByALaterOne) {
  std::vector<std::string> kept;
  for (const char* content : {"first {", "second {", "third {"}) {
    write_text(history_file(), content);
    ASSERT_TRUE(load_history());
    kept.push_back(read_text(set_aside_files().back().moved_to));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"first {", "second {", "third {"}));
  size_t copies = 0;
  for (const auto& entry : fs::directory_iterator(profile.data_dir()))
    copies += entry.path().filename().string().starts_with("history.json.corrupt-");
  EXPECT_EQ(copies, 3u);
}

TEST_F(Store, AFurtherDataFileKeepsTheSameRule) {
  const auto type = schema::array_of(schema::string());
  const fs::path file = profile.data_dir() / "jobs.json";
  ASSERT_TRUE(get_app_dir());
  write_text(file, "[1, 2]");
  const size_t before = set_aside_files().size();
  const auto moved = load_data_file("jobs.json", type);
  ASSERT_TRUE(moved);
  EXPECT_FALSE(*moved) << "a file moved aside reads as missing";
  ASSERT_TRUE(update_data_file("jobs.json", type, [](std::optional<Json> current) {
    Json jobs = current.value_or(Json::array());
    jobs.push_back("next");
    return jobs;
  }));
  const auto updated = load_data_file("jobs.json", type);
  ASSERT_TRUE(updated && *updated);
  EXPECT_EQ(**updated, Json::array({"next"}));
  ASSERT_EQ(set_aside_files().size(), before + 1);
  EXPECT_EQ(set_aside_files().back().file, "jobs.json");
  EXPECT_EQ(read_text(set_aside_files().back().moved_to), "[1, 2]");
}

TEST(SetAsideName, UtcTimeWithoutSeparatorsThenACount) {
  const Timestamp when = *parse_rfc3339("2024-01-13T18:15:30.25+08:00");
  EXPECT_EQ(set_aside_name("history.json", when), "history.json.corrupt-20240113T101530Z");
  EXPECT_EQ(set_aside_name("jobs.json", when, 3), "jobs.json.corrupt-20240113T101530Z-3");
}

TEST_F(Store, AFileTheSystemCannotReadStaysWhereItIs) {
  // Reading a folder fails in the system, as a denied permission or an I/O error does.
  fs::create_directories(history_file());
  fs::create_directories(settings_file());
  const size_t before = set_aside_files().size();
  EXPECT_FALSE(load_history());
  EXPECT_FALSE(add_history_item(item("x")));
  EXPECT_FALSE(load_settings());
  EXPECT_FALSE(update_settings([](Settings&) {}));
  EXPECT_EQ(set_aside_files().size(), before);
  EXPECT_TRUE(fs::is_directory(history_file()));
  EXPECT_TRUE(fs::is_directory(settings_file()));
}

TEST_F(Store, NewEntriesGoFirst) {
  ASSERT_TRUE(add_history_item(item("first")));
  ASSERT_TRUE(add_history_item(item("second")));
  EXPECT_EQ(ids(*load_history()), (std::vector<std::string>{"second", "first"}));
}

TEST_F(Store, HistoryTimestampsWithoutFractionAreWrittenWithout) {
  ASSERT_TRUE(store_history({item("a", "2024-01-01T08:00:00.000+08:00")}));
  EXPECT_NE(read_text(history_file()).find("\"timestamp\": \"2024-01-01T00:00:00Z\""),
            std::string::npos);
}

TEST_F(Store, HistoryIsWrittenInTheStoredFormatAndReadsBackTheSame) {
  HistoryItem saved = item("b");
  saved.file_path = "D:\\Videos\\标题 b.mp4";
  saved.status = "failed";
  const std::vector<HistoryItem> items = {item("a", "2024-01-01T08:00:00.250+08:00"), saved};
  ASSERT_TRUE(store_history(items));
  const std::string entry_a =
      "  {\n    \"id\": \"a\",\n    \"title\": \"标题 a\",\n"
      "    \"thumbnail\": \"https://i.example/a.jpg\",\n    \"url\": \"https://v.example/a\",\n"
      "    \"output_path\": \"D:\\\\Videos\",\n    \"timestamp\": \"2024-01-01T00:00:00.250Z\",\n"
      "    \"status\": \"success\",\n    \"format\": \"mp4\"\n  }";
  const std::string entry_b =
      "  {\n    \"id\": \"b\",\n    \"title\": \"标题 b\",\n"
      "    \"thumbnail\": \"https://i.example/b.jpg\",\n    \"url\": \"https://v.example/b\",\n"
      "    \"output_path\": \"D:\\\\Videos\",\n    \"timestamp\": \"2024-01-01T00:00:00Z\",\n"
      "    \"status\": \"failed\",\n    \"format\": \"mp4\",\n"
      "    \"file_path\": \"D:\\\\Videos\\\\标题 b.mp4\"\n  }";
  EXPECT_EQ(read_text(history_file()), "[\n" + entry_a + ",\n" + entry_b + "\n]");
  EXPECT_EQ(*load_history(), items);
  // An entry of an earlier version has no file; a null one is no entry of any version.
  write_text(history_file(), R"([{"id": "c", "title": "", "thumbnail": "", "url": "",
      "output_path": "", "timestamp": "2024-01-01T00:00:00Z", "status": "success",
      "format": "mp3"}])");
  EXPECT_EQ(load_history()->at(0).file_path, "");
  EXPECT_FALSE(parse_history(R"([{"id": "c", "title": "", "thumbnail": "", "url": "",
      "output_path": "", "timestamp": "2024-01-01T00:00:00Z", "status": "success",
      "format": "mp3", "file_path": null}])"));
}

TEST(StoredSettings, TheKeyOfTheProxysPasswordIsWrittenLastAndOnlyWhenThereIsOne) {
  StoredSettings stored{Settings{"x", "dark", std::nullopt}, "proxy-1"};
  const std::string text = write_pretty_json(to_json(stored));
  EXPECT_TRUE(
      text.ends_with("  \"filename_template\": \"%(title)s.%(ext)s\",\n"
                     "  \"proxy_password_key\": \"proxy-1\"\n}"))
      << text;
  EXPECT_EQ(*parse_stored_settings(text), stored);
  stored.proxy_password_key.clear();
  EXPECT_EQ(write_pretty_json(to_json(stored)), write_pretty_json(to_json(stored.settings)));
  EXPECT_FALSE(to_json(stored.settings).contains("proxy_password_key"));
}

TEST_F(Store, DeletingRemovesEveryEntryWithTheIdAndRewritesOtherwise) {
  ASSERT_TRUE(store_history({item("a"), item("b"), item("a"), item("A")}));
  ASSERT_TRUE(delete_history_entries("a"));
  EXPECT_EQ(ids(*load_history()), (std::vector<std::string>{"b", "A"}));

  write_text(history_file(),
             "[{\"id\": \"b\", \"title\": \"\", \"thumbnail\": \"\", \"url\": \"\", "
             "\"output_path\": \"\", \"timestamp\": \"2024-01-01T00:00:00Z\", "
             "\"status\": \"failed\", \"format\": \"mp3\", \"extra\": 1}]");
  ASSERT_TRUE(delete_history_entries("unknown"));
  EXPECT_EQ(read_text(history_file()).find("extra"), std::string::npos);  // rewritten
  EXPECT_EQ(ids(*load_history()), (std::vector<std::string>{"b"}));
}

TEST_F(Store, ClearingReplacesACorruptHistoryWithoutReadingIt) {
  write_text(history_file(), "[{oops");
  const size_t before = set_aside_files().size();
  ASSERT_TRUE(store_history({}));
  EXPECT_EQ(read_text(history_file()), "[]");
  EXPECT_EQ(set_aside_files().size(), before);
}

TEST_F(Store, ConcurrentAddsLoseNothing) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 50; ++i) {
    threads.emplace_back([i] { ASSERT_TRUE(add_history_item(item("job-" + std::to_string(i)))); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(load_history()->size(), 50u);
}

TEST_F(Store, ConcurrentSettingsUpdatesLoseNothing) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([] { ASSERT_TRUE(update_settings([](Settings& s) { s.theme += "x"; })); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(load_settings()->theme, "system" + std::string(20, 'x'));
}

// The store dies in a forked child; Windows has no fork.
TEST_F(Store, AStoreInterruptedBeforeItsRenameLeavesTheOldFileIntactLinuxOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "a process that dies mid-store needs fork()";
#else
  ASSERT_TRUE(store_history({item("old")}));
  const std::string before = read_text(history_file());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child dies between writing the new file and renaming it into place.
    die_before_rename = true;
    (void)store_history({item("new"), item("old")});
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_text(history_file()), before);
  EXPECT_EQ(ids(*load_history()), (std::vector<std::string>{"old"}));
#endif
}

TEST_F(Store, AFailedWriteReportsTheSystemErrorAndLeavesNoTemporaryFile) {
  fs::create_directories(settings_file() / "occupied");
  const auto stored = store_settings(default_settings());
  ASSERT_FALSE(stored);
  // ERROR_ACCESS_DENIED on Windows
  EXPECT_EQ(stored.error().message(), testing::system_error_text("Is a directory", 21, 5));
  for (const auto& entry : fs::directory_iterator(profile.data_dir()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// These need fork, symbolic links, file modes or the removal of temporary files that a
// killed Linux store leaves; on Windows they are not built yet.
#ifndef _WIN32
TEST_F(Store, TwoProcessesAddingInterleavedLoseNothing) {
  std::vector<pid_t> children;
  for (int process = 0; process < 2; ++process) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 50; ++i) {
        if (!add_history_item(item(std::to_string(process) + "-" + std::to_string(i)))) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(load_history()->size(), 100u);
}

TEST_F(Store, AnUnreadableEntryIsAnErrorAndNothingIsWritten) {
  // A link loop is no missing file: it must not read as a fresh profile and be replaced.
  ASSERT_TRUE(get_app_dir());
  fs::create_symlink("history.json", history_file());
  fs::create_symlink("settings.json", settings_file());
  const std::string loop = "Too many levels of symbolic links (os error 40)";
  EXPECT_EQ(load_history().error().message(), loop);
  EXPECT_EQ(load_settings().error().message(), loop);
  EXPECT_EQ(add_history_item(item("x")).error().message(), loop);
  EXPECT_EQ(update_settings([](Settings&) {}).error().message(), loop);
  EXPECT_EQ(store_history({}).error().message(), loop);
  EXPECT_TRUE(fs::is_symlink(history_file()));
  EXPECT_TRUE(fs::is_symlink(settings_file()));
}

TEST_F(Store, AFolderThatCannotBeSearchedIsAnError) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  ASSERT_TRUE(store_history({item("kept")}));
  fs::permissions(profile.data_dir(), fs::perms::owner_read | fs::perms::owner_write);
  const auto history = load_history();
  const auto settings = load_settings();
  fs::permissions(profile.data_dir(), fs::perms::owner_all);
  ASSERT_FALSE(history);
  EXPECT_EQ(history.error().message(), "Permission denied (os error 13)");
  ASSERT_FALSE(settings);
  EXPECT_EQ(ids(*load_history()), (std::vector<std::string>{"kept"}));
}

TEST_F(Store, ALinkedFileIsWrittenThroughToItsTarget) {
  const fs::path elsewhere = profile.root() / "synced";
  fs::create_directories(elsewhere);
  ASSERT_TRUE(get_app_dir());
  fs::create_symlink(elsewhere / "history.json", history_file());  // not there yet
  fs::create_symlink(fs::relative(elsewhere, profile.data_dir()) / "settings.json",
                     settings_file());
  ASSERT_TRUE(add_history_item(item("a")));
  ASSERT_TRUE(add_history_item(item("b")));
  ASSERT_TRUE(store_settings(Settings{"x", "dark", std::nullopt}));
  EXPECT_TRUE(fs::is_symlink(history_file()));
  EXPECT_TRUE(fs::is_symlink(settings_file()));
  EXPECT_EQ(ids(*load_history()), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(load_settings()->theme, "dark");
  EXPECT_NE(read_text(elsewhere / "settings.json").find("dark"), std::string::npos);
}

TEST_F(Store, TemporaryFilesOfAKilledStoreGoWithTheNextStore) {
  ASSERT_TRUE(store_history({item("old")}));
  const fs::path leftover = profile.data_dir() / "history.json.0a1b2c3d.tmp";
  const fs::path unrelated = profile.data_dir() / "history.json.notours.tmp";
  const fs::path other_file = profile.data_dir() / "settings.json.0a1b2c3d.tmp";
  for (const auto& path : {leftover, unrelated, other_file}) write_text(path, "partial");
  ASSERT_TRUE(add_history_item(item("new")));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(unrelated));
  EXPECT_TRUE(fs::exists(other_file));
}
#endif

TEST_F(Store, TheDataFolderIsRecreatedWhenDeleted) {
  ASSERT_TRUE(get_app_dir());
  fs::remove_all(profile.data_dir());
  ASSERT_TRUE(store_settings(default_settings()));
  EXPECT_TRUE(fs::exists(settings_file()));
}

}  // namespace
}  // namespace vidlark::storage

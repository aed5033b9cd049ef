#include "storage/download_archive.hpp"

#include <gtest/gtest.h>

#include "storage/store.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::storage {
namespace {

namespace fs = std::filesystem;
using vidlark::testing::read_text;
using vidlark::testing::TempProfile;
using vidlark::testing::write_text;

TEST(ArchiveKey, IsYtdlpsLineOrNothing) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Youtube", "dQw4w9WgXcQ", "youtube dQw4w9WgXcQ"},
      {"generic", "two", "generic two"},
      {"BiliBili", "BV1 x", "bilibili BV1 x"},
      {"", "abc", ""},
      {"youtube", "", ""},
      {"you tube", "abc", ""},
      {"{\"json\":", "1}", ""},
      {"youtube", "a\nb", ""},
  };
  for (const auto& [extractor, id, key] : cases) EXPECT_EQ(archive_key(extractor, id), key) << id;
}

TEST(ParseArchive, ReadsYtdlpsLinesAndRefusesOthers) {
  EXPECT_EQ(parse_archive("youtube a\r\n\n  \ngeneric two  \nYoutube B"),
            (std::vector<std::string>{"youtube a", "generic two", "Youtube B"}));
  EXPECT_EQ(parse_archive(""), std::vector<std::string>{});
  for (const char* text : {"youtube", "youtube a\n{\"json\": 1}", "\xff\xfe a"})
    EXPECT_FALSE(parse_archive(text)) << text;
}

class DownloadArchive : public ::testing::Test {
 protected:
  fs::path archive() const { return profile.data_dir() / kArchiveFile; }
  std::vector<ArchiveMark> marks(const std::vector<std::string>& keys) {
    auto found = archive_marks(keys);
    EXPECT_TRUE(found) << found.error().message();
    return found ? *found : std::vector<ArchiveMark>{};
  }
  TempProfile profile;
};

const Timestamp kFirst = *parse_rfc3339("2026-12-01T08:00:00Z");
const Timestamp kLater = *parse_rfc3339("2026-12-24T08:00:00Z");

// The file stays one yt-dlp can be handed: one line per video, each once, nothing else.
TEST_F(DownloadArchive, RecordsEachVideoOnceWithTheDateOfItsFirstDownload) {
  ASSERT_TRUE(record_download("youtube a", kFirst));
  ASSERT_TRUE(record_download("generic two", kLater));
  ASSERT_TRUE(record_download("youtube a", kLater));
  EXPECT_EQ(read_text(archive()), "youtube a\ngeneric two\n");
  EXPECT_EQ(marks({"generic two", "youtube b", "youtube a"}),
            (std::vector<ArchiveMark>{{true, kLater}, {false, {}}, {true, kFirst}}));
#ifndef _WIN32
  EXPECT_EQ(fs::status(archive()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(DownloadArchive, HistorysDeletionsLeaveItAndClearingForgetsEverything) {
  ASSERT_TRUE(record_download("youtube a", kFirst));
  ASSERT_TRUE(store_history({}));
  ASSERT_TRUE(delete_history_entries("a"));
  EXPECT_EQ(marks({"youtube a"}), (std::vector<ArchiveMark>{{true, kFirst}}));
  ASSERT_TRUE(clear_archive());
  EXPECT_EQ(marks({"youtube a"}), (std::vector<ArchiveMark>{{false, {}}}));
  ASSERT_TRUE(record_download("youtube a", kLater));
  EXPECT_EQ(marks({"youtube a"}), (std::vector<ArchiveMark>{{true, kLater}}));
}

TEST_F(DownloadArchive, ImportsAYtdlpArchiveAndRefusesAnotherFile) {
  ASSERT_TRUE(record_download("youtube a", kFirst));
  const fs::path theirs = profile.root() / "archive.txt";
  write_text(theirs, "youtube a\r\nyoutube b\nvimeo 42\n");
  EXPECT_EQ(import_archive(theirs), 2);
  EXPECT_EQ(marks({"youtube a", "vimeo 42"}),
            (std::vector<ArchiveMark>{{true, kFirst}, {true, {}}}));

  const fs::path other = profile.root() / "notes.txt";
  write_text(other, "vimeo 43\nnot-an-archive-line\n");
  EXPECT_FALSE(import_archive(other));
  EXPECT_FALSE(import_archive(profile.root() / "missing.txt"));
  EXPECT_EQ(read_text(archive()), "youtube a\nyoutube b\nvimeo 42\n");
}

TEST_F(DownloadArchive, AnUnreadableArchiveIsMovedAsideAndRecordingGoesOn) {
  ASSERT_TRUE(get_app_dir());
  write_text(archive(), "youtube a\n\x89PNG\xff garbage");
  const size_t before = set_aside_files().size();
  EXPECT_EQ(marks({"youtube a"}), (std::vector<ArchiveMark>{{false, {}}}));
  ASSERT_EQ(set_aside_files().size(), before + 1);
  const auto moved = set_aside_files().back();
  EXPECT_EQ(moved.file, kArchiveFile);
  EXPECT_EQ(read_text(moved.moved_to), "youtube a\n\x89PNG\xff garbage");
  ASSERT_TRUE(record_download("youtube c", kFirst));
  EXPECT_EQ(read_text(archive()), "youtube c\n");
}

// The pages ask by extractor and id, as the metadata gives them; a video without an
// extractor cannot be named in the archive and is never marked.
TEST_F(DownloadArchive, CommandsMarkClearAndImport) {
  testing::CommandHarness harness;
  ASSERT_TRUE(record_download("youtube a", kFirst));
  const fs::path theirs = profile.root() / "archive.txt";
  write_text(theirs, "vimeo 42\n");
  EXPECT_EQ(harness.invoke("import_download_archive", {{"path", theirs.string()}}), Json(1));
  const Json videos = Json::array({{{"id", "a"}, {"extractor", "Youtube"}},
                                   {{"id", "42"}, {"extractor", "Vimeo"}},
                                   {{"id", "a"}},
                                   {{"id", "b"}, {"extractor", "Youtube"}}});
  const auto marked = harness.invoke("get_archive_marks", {{"videos", videos}});
  ASSERT_TRUE(marked) << marked.error();
  EXPECT_EQ(*marked, Json::parse(R"([{"downloaded": true, "downloaded_at": "2026-12-01T08:00:00Z"},
                            {"downloaded": true, "downloaded_at": null},
                            {"downloaded": false, "downloaded_at": null},
                            {"downloaded": false, "downloaded_at": null}])"));
  EXPECT_FALSE(
      harness.invoke("get_archive_marks", {{"videos", Json::array({{{"extractor", "x"}}})}}));
  EXPECT_TRUE(harness.invoke("clear_download_archive"));
  EXPECT_EQ(harness.invoke("get_archive_marks", {{"videos", Json::array({videos[0]})}}),
            Json::parse(R"([{"downloaded": false, "downloaded_at": null}])"));
}

}  // namespace
}  // namespace vidlark::storage

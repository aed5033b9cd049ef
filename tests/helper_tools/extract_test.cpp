#include <gtest/gtest.h>

#include "helper_tools/archive.hpp"
#include "release_fixture.hpp"
#include "support/per_system.hpp"
#include "support/temp_profile.hpp"

namespace vidlark::helper_tools {
namespace {

namespace fs = std::filesystem;
using platform::ArchiveFormat;
using testing::ArchiveEntry;
using testing::build_tar_xz;
using testing::build_zip;
using testing::read_text;

class Extract : public ::testing::Test {
 protected:
  Extract() : folder_(profile_.root() / "bin") { fs::create_directories(folder_); }

  Result<bool> run(const std::string& bytes, const ExtractRule& rule,
                   ArchiveFormat format = ArchiveFormat::Zip,
                   uint64_t max_member_bytes = kMaxMemberBytes) {
    return extract_from_archive(
        bytes, format, [&]() -> Result<fs::path> { return folder_; }, rule, 0755, max_member_bytes);
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempProfile profile_;
  fs::path folder_;
};

TEST_F(Extract, QuickjsWithLibrariesInASubFolderLandsFlatInTheToolFolder) {
  const auto zip = build_zip({{"quickjs/", "", true},
                              {"quickjs/qjs.exe", "engine"},
                              {"quickjs/libwinpthread-1.dll", "lib one"},
                              {"quickjs/sub/zlib1.dll", "lib two"},
                              {"quickjs/run-test262.exe", "not wanted"}});
  auto found = run(zip, quickjs_rule(platform::windows_profile()));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(*found);
  EXPECT_EQ(files(), (std::vector<std::string>{"libwinpthread-1.dll", "quickjs.exe", "zlib1.dll"}));
  EXPECT_EQ(read_text(folder_ / "quickjs.exe"), "engine");
  EXPECT_EQ(read_text(folder_ / "zlib1.dll"), "lib two");
  EXPECT_TRUE(testing::has_tool_file_mode(folder_ / "quickjs.exe"));
}

TEST_F(Extract, CapitalisedQuickjsIsNotFoundButItsLibrariesAreWritten) {
  testing::write_text(folder_ / "quickjs.exe", "old engine");
  const auto zip = build_zip({{"QJS.EXE", "engine"}, {"a.dll", "lib"}});
  auto found = run(zip, quickjs_rule(platform::windows_profile()));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_FALSE(*found);
  EXPECT_EQ(read_text(folder_ / "a.dll"), "lib");
  EXPECT_EQ(read_text(folder_ / "quickjs.exe"), "old engine");
}

TEST_F(Extract, FfmpegAndItsProbeAreSavedUnderTheirOwnSpellingAndNothingElse) {
  const auto zip = build_zip({{"ffmpeg-win64-gpl/", "", true},
                              {"ffmpeg-win64-gpl/bin/ffprobe.exe", "probe"},
                              {"ffmpeg-win64-gpl/bin/FFmpeg.exe", "mpeg"},
                              {"ffmpeg-win64-gpl/bin/avcodec.dll", "lib"}});
  auto found = run(zip, ffmpeg_rule(platform::windows_profile()));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(*found);
  EXPECT_EQ(files(), (std::vector<std::string>{"FFmpeg.exe", "ffprobe.exe"}));
}

// libarchive's writer on Windows turns "\\" into "/", so the name "bin\\ffmpeg.exe" is
// written as "bin|ffmpeg.exe" and spelled in afterwards (names carry no checksum).
std::string with_backslash_name(std::string zip) {
  for (size_t at; (at = zip.find("bin|ffmpeg.exe")) != std::string::npos;) zip[at + 3] = '\\';
  return zip;
}

TEST_F(Extract, ABackslashNameIsNotAFfmpegEntry) {
  const auto zip = with_backslash_name(build_zip({{"bin|ffmpeg.exe", "mpeg"}}));
  auto found = run(zip, ffmpeg_rule(platform::windows_profile()));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_FALSE(*found);
  EXPECT_TRUE(files().empty());
}

// The same archive ended as a Zip64 writer ends it: the classic end record's counts and
// offset saturated, the real ones in a Zip64 end record that a locator points to.
std::string with_zip64_end(std::string zip) {
  constexpr size_t kEndLength = 22;
  const size_t end = zip.size() - kEndLength;
  const auto le = [](uint64_t value, size_t width) {
    std::string bytes;
    for (size_t i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
  };
  const auto read = [&](size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
      value |= uint64_t{static_cast<unsigned char>(zip[at + i])} << (8 * i);
    return value;
  };
  const uint64_t entries = read(end + 10, 2), size = read(end + 12, 4), offset = read(end + 16, 4);
  const std::string end64 = le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) +
                            le(0, 4) + le(entries, 8) + le(entries, 8) + le(size, 8) +
                            le(offset, 8);
  const std::string locator = le(0x07064b50, 4) + le(0, 4) + le(end, 8) + le(1, 4);
  const std::string classic = le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(0xFFFF, 2) +
                              le(0xFFFF, 2) + le(0xFFFFFFFF, 4) + le(0xFFFFFFFF, 4) + le(0, 2);
  return zip.substr(0, end) + end64 + locator + classic;
}

TEST_F(Extract, StoredNamesAreFoundThroughAZip64EndRecord) {
  const auto zip = with_zip64_end(
      with_backslash_name(build_zip({{"bin|ffmpeg.exe", "mpeg"}, {"a.dll", "lib"}})));
  auto found = run(zip, quickjs_rule(platform::windows_profile()));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(files(), std::vector<std::string>{"a.dll"});
  found = run(zip, ffmpeg_rule(platform::windows_profile()));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_FALSE(*found);
}

TEST_F(Extract, ALaterEntryWithTheSameNameWins) {
  const auto zip = build_zip({{"a/ffmpeg.exe", "first"}, {"b/ffmpeg.exe", "second"}});
  auto found = run(zip, ffmpeg_rule(platform::windows_profile()));
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(read_text(folder_ / "ffmpeg.exe"), "second");
}

TEST_F(Extract, LinuxFfmpegFromATarXz) {
  const auto tarball = build_tar_xz({{"ffmpeg-linux64-gpl/", "", true},
                                     {"ffmpeg-linux64-gpl/bin/ffprobe", "probe"},
                                     {"ffmpeg-linux64-gpl/bin/ffmpeg", "mpeg"}});
  auto found = run(tarball, ffmpeg_rule(platform::linux_profile()), ArchiveFormat::TarXz);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(*found);
  EXPECT_EQ(files(), (std::vector<std::string>{"ffmpeg", "ffprobe"}));
  EXPECT_EQ(read_text(folder_ / "ffmpeg"), "mpeg");
}

TEST_F(Extract, ABodyThatIsNoArchiveFailsBeforeTheFolderIsAsked) {
  bool asked = false;
  auto found = extract_from_archive(
      "<html>not found</html>", ArchiveFormat::Zip,
      [&]() -> Result<fs::path> {
        asked = true;
        return folder_;
      },
      quickjs_rule(platform::windows_profile()), 0755);
  ASSERT_FALSE(found);
  EXPECT_FALSE(found.error().message().empty());
  EXPECT_FALSE(asked);
}

TEST_F(Extract, ADamagedEntryLeavesNoFileBehind) {
  std::string noise(200000, '\0');
  uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  auto zip = build_zip({{"qjs.exe", noise}});
  zip[100000] = static_cast<char>(zip[100000] ^ 0x55);  // inside the stored data
  auto found = run(zip, quickjs_rule(platform::windows_profile()));
  ASSERT_FALSE(found.has_value());
  EXPECT_FALSE(found.error().message().empty());
  EXPECT_TRUE(files().empty());
}

// Writes `size` as the member's uncompressed size in its local header and in the central
// directory, as a zip bomb would claim a harmless one.
std::string claiming_size(std::string zip, uint32_t size) {
  const auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(size >> (8 * i) & 0xFF);
  };
  put(22);  // local file header
  const size_t central = zip.find("PK\x01\x02");
  put(central + 24);
  return zip;
}

TEST_F(Extract, AMemberThatUnpacksPastTheLimitIsRefusedAndLeavesNothing) {
  // A few kilobytes of zeros that unpack to 2 MiB, against a limit of 1 MiB: a size in the
  // header past the limit is refused at once, and a header that understates it is caught
  // as the member unpacks.
  const std::string zeros(2 << 20, '\0');
  const auto rule = ffmpeg_rule(platform::linux_profile());
  const std::string honest = build_zip({{"bin/ffmpeg", zeros}});
  ASSERT_LT(honest.size(), 64u << 10);
  for (const auto& bomb : {honest, claiming_size(honest, 1000)}) {
    auto result = run(bomb, rule, ArchiveFormat::Zip, 1 << 20);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "archive member bin/ffmpeg is larger than 1 MiB");
    EXPECT_TRUE(files().empty());
  }
  ASSERT_TRUE(run(honest, rule, ArchiveFormat::Zip, 2 << 20));
  EXPECT_EQ(fs::file_size(folder_ / "ffmpeg"), zeros.size());
}

TEST_F(Extract, AFolderInTheWayGivesTheSystemsMessage) {
  fs::create_directories(folder_ / "quickjs.exe");
  auto found = run(build_zip({{"qjs.exe", "engine"}}), quickjs_rule(platform::windows_profile()));
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(), testing::system_error_text("Is a directory", 21, 5));
  EXPECT_EQ(files(), std::vector<std::string>{"quickjs.exe"});
}

}  // namespace
}  // namespace vidlark::helper_tools

#include "downloader/file_name_budget.hpp"

#include <gtest/gtest.h>

namespace vidlark::downloader {
namespace {

std::string repeat(std::string_view text, size_t times) {
  std::string repeated;
  for (size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST(FileNameBudget, TheSystemsNameAndPathLimitsLessTheSuffixRoom) {
  const auto& linux = platform::linux_profile();
  const auto& windows = platform::windows_profile();
  struct Case {
    const char* name;
    const platform::ToolProfile& system;
    std::string folder;
    unsigned budget;
  } cases[] = {
      {"a name holds 255 bytes", linux, "/home/u/视频", 255 - 64},
      {"a deep folder leaves less", linux, "/" + std::string(3900, 'd'), 4095 - 3901 - 1 - 64},
      {"a folder too deep still leaves a short name", linux, "/" + std::string(4090, 'd'), 16},
      {"even a short folder counts on Windows", windows, "C:\\V", 259 - 4 - 1 - 64},
      {"a Windows path holds 259 units", windows, "D:\\Videos\\" + std::string(90, 'x'),
       259 - 100 - 1 - 64},
      {"Chinese counts one unit a character", windows, "D:\\" + repeat("视", 30),
       259 - 33 - 1 - 64},
      {"an emoji counts two", windows, "D:\\" + repeat("😀", 30), 259 - 63 - 1 - 64},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_budget(c.system, c.folder), c.budget) << c.name;
}

TEST(BoundFileName, EachPlainFieldGetsItsShareAndIsMadeSafeFirst) {
  struct Case {
    const char* name_template;
    unsigned budget;
    const char* bounded;
    std::vector<std::string> fields;
  } cases[] = {
      {"%(title)s", 191, "%(title).191B", {"title"}},
      {"%(uploader)s - %(title)s", 191, "%(uploader).94B - %(title).94B", {"uploader", "title"}},
      {"%(title)s %(title)s", 101, "%(title).50B %(title).50B", {"title"}},
      {"%(title)s", 3, "%(title).16B", {"title"}},
      {"100%% %(id)s", 25, "100%% %(id).20B", {"id"}},
      {"%(title).20s %(duration>%H-%M)s", 100, "%(title).20s %(duration>%H-%M)s", {}},
      {"plain", 100, "plain", {}},
  };
  for (const auto& c : cases) {
    const auto bounded = bound_file_name(c.name_template, c.budget);
    EXPECT_EQ(bounded.name_template, c.bounded) << c.name_template;
    EXPECT_EQ(bounded.fields, c.fields) << c.name_template;
  }
}

TEST(OutputTemplate, TheNameIsBoundedByTheFolderItGoesToAndKeepsItsExtension) {
  const auto& windows = platform::windows_profile();
  const std::string folder = "D:\\Videos\\" + std::string(90, 'x');
  // The trailing separator is the template's own, the extension neither cut nor counted.
  EXPECT_EQ(output_template(folder + "\\", "%(title)s.%(ext)s", windows),
            folder + "/%(title).94B.%(ext)s");
  EXPECT_EQ(
      file_name_arguments(folder, "%(uploader)s/%(title)s.%(ext)s", windows),
      (std::vector<std::string>{"-o", folder + "/%(uploader).46B/%(title).46B.%(ext)s",
                                "--parse-metadata", "%(uploader)S:(?s)(?P<uploader>.+)",
                                "--parse-metadata", "%(title)S:(?s)(?P<title>.+)",
                                "--replace-in-metadata", "uploader,title", R"(^\.(?=\.*$))", "_"}));
  EXPECT_EQ(file_name_arguments(folder, "video.%(ext)s", windows),
            (std::vector<std::string>{"-o", folder + "/video.%(ext)s"}));
}

}  // namespace
}  // namespace vidlark::downloader

// jobs.json's record: how a job is written, and how files of earlier versions read.

#include "downloader/job_store.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vidlark::downloader {
namespace {

JobRecord clip_job() {
  DownloadOptions options{false, "1080", "D:\\视频", "mp4"};
  options.subtitles = SubtitleOptions{{"en", "zh-Hans"}, true, false};
  options.section = ClipSection{"0:05", std::nullopt};
  VideoMetadata metadata{"v1", "标题",       "https://i.example/v1.jpg",
                         62.5, std::nullopt, "https://v.example/v1"};
  return {
      "job-1",  "https://v.example/v1", options,
      metadata, JobState::Paused,       WrittenFiles{{"D:\\视频\\a.f137.mp4"}, {"D:\\视频\\a.mp4"}},
      42.5};
}

Result<std::vector<JobRecord>> read_jobs(std::string_view text) {
  auto checked = read_json_record(text, job_list_schema());
  if (!checked) return std::unexpected(checked.error());
  return job_list_from_checked(*checked);
}

TEST(JobStore, AJobIsWrittenInTheStoredFormatAndReadsBackTheSame) {
  const JobRecord job = clip_job();
  const std::string text = write_pretty_json(Json::array({to_json(job)}));
  EXPECT_EQ(text,
            "[\n  {\n    \"id\": \"job-1\",\n    \"url\": \"https://v.example/v1\",\n"
            "    \"options\": {\n      \"is_audio_only\": false,\n      \"quality\": \"1080\",\n"
            "      \"output_path\": \"D:\\\\视频\",\n      \"output_format\": \"mp4\",\n"
            "      \"subtitles\": {\n        \"languages\": [\n          \"en\",\n"
            "          \"zh-Hans\"\n        ],\n        \"embed\": true,\n"
            "        \"auto\": false\n      },\n"
            "      \"section\": {\n        \"start\": \"0:05\",\n        \"end\": null\n      }\n"
            "    },\n"
            "    \"metadata\": {\n      \"id\": \"v1\",\n      \"title\": \"标题\",\n"
            "      \"thumbnail\": \"https://i.example/v1.jpg\",\n      \"duration\": 62.5,\n"
            "      \"uploader\": null,\n      \"url\": \"https://v.example/v1\"\n    },\n"
            "    \"state\": \"paused\",\n"
            "    \"files\": {\n      \"downloads\": [\n        \"D:\\\\视频\\\\a.f137.mp4\"\n"
            "      ],\n      \"merges\": [\n        \"D:\\\\视频\\\\a.mp4\"\n      ]\n    },\n"
            "    \"progress\": 42.5\n  }\n]");
  EXPECT_EQ(*read_jobs(text), std::vector<JobRecord>{job});

  // Options without subtitles or a clip leave both out; a progress that is no number is 0.
  JobRecord plain = job;
  plain.options.subtitles.reset();
  plain.options.section.reset();
  plain.progress = std::numeric_limits<double>::quiet_NaN();
  const Json written = to_json(plain);
  EXPECT_EQ(
      written["options"].dump(),
      R"({"is_audio_only":false,"quality":"1080","output_path":"D:\\视频","output_format":"mp4"})");
  EXPECT_EQ(written["progress"], 0.0);
}

TEST(JobStore, AJobOfAnEarlierOrNewerVersionReadsWithTheDefaults) {
  const auto jobs = read_jobs(R"([{"id": "j", "url": "https://v/1",
      "options": {"is_audio_only": true, "quality": "best", "output_path": "", "output_format": "mp3",
                  "section": {"start": "", "end": "1:00"}, "later": 1},
      "metadata": {"id": "v", "title": "t", "thumbnail": ""},
      "state": "waiting-for-wifi"}])");
  ASSERT_TRUE(jobs) << jobs.error().message();
  ASSERT_EQ(jobs->size(), 1u);
  const JobRecord& job = jobs->front();
  EXPECT_EQ(job.state, JobState::Interrupted);  // a state this version does not know
  EXPECT_EQ(job.files, WrittenFiles{});
  EXPECT_EQ(job.progress, 0);
  EXPECT_FALSE(job.options.subtitles);
  EXPECT_EQ(job.options.section, (ClipSection{std::nullopt, "1:00"}));  // an empty time is none
  EXPECT_EQ(job.metadata, (VideoMetadata{"v", "t", "", {}, {}, {}}));
}

TEST(JobStore, AJobWithoutItsRequiredMembersIsRefusedNamingTheMember) {
  const auto jobs = read_jobs(R"([{"id": "j", "url": "https://v/1",
      "options": {"is_audio_only": true, "quality": "best", "output_path": ""},
      "metadata": {"id": "v", "title": "t", "thumbnail": ""}, "state": "queued"}])");
  ASSERT_FALSE(jobs);
  EXPECT_EQ(jobs.error().message(), "missing field `output_format` at line 2 column 78");
}

}  // namespace
}  // namespace vidlark::downloader

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "downloader/download_job.hpp"
#include "downloader/metadata.hpp"
#include "downloader/partial_files.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace vidlark::downloader {

inline constexpr const char* kJobsFile = "jobs.json";

// A job that has not ended. Ended jobs leave the list: the history holds them.
enum class JobState { Queued, Running, Paused, Interrupted };

std::string_view state_name(JobState state);

// One job as jobs.json and `list_jobs` hold it.
struct JobRecord {
  std::string id;
  std::string url;
  DownloadOptions options;
  VideoMetadata metadata;
  JobState state = JobState::Queued;
  WrittenFiles files;   // what yt-dlp said it writes, so its pieces can go when the job does
  double progress = 0;  // the percentage when the job was last stored, for an interrupted row
  bool operator==(const JobRecord&) const = default;
};

const schema::TypePtr& job_list_schema();
Json to_json(const JobRecord& record);
// Members the record does not declare are gone; a state this version does not know reads as
// interrupted, so a job is never lost to a newer file.
std::vector<JobRecord> job_list_from_checked(const Json& json);

// What an application that ended while they were unfinished shows: every job that was
// running, queued or paused waits for the user as interrupted.
std::vector<JobRecord> as_interrupted(std::vector<JobRecord> jobs);

// The stored form leaves out a thumbnail that is the image itself (a data URL, tens of
// kilobytes each) rather than its address: the file is rewritten on every change of any job.
JobRecord stored_form(JobRecord record);

// jobs.json, beside the history. Each change touches one job by its id, so jobs of another
// process working on the same folder (vidlark-invoke) stay as they are.
Result<std::vector<JobRecord>> load_jobs();
Status save_job(const JobRecord& record);  // replaces the job of that id, else appends it
Status forget_job(const std::string& id);

}  // namespace vidlark::downloader

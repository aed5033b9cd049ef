#include "downloader/job_store.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

#include "storage/store.hpp"

namespace vidlark::downloader {
namespace {

constexpr std::array<std::pair<JobState, std::string_view>, 4> kStateNames = {{
    {JobState::Queued, "queued"},
    {JobState::Running, "running"},
    {JobState::Paused, "paused"},
    {JobState::Interrupted, "interrupted"},
}};

JobState state_from_name(std::string_view name) {
  for (const auto& [state, text] : kStateNames) {
    if (text == name) return state;
  }
  return JobState::Interrupted;
}

// A state this version does not know reads as interrupted.
fields::Codec<JobState> job_state() {
  return {schema::string(),
          [](const Json& value) {
            return std::optional(state_from_name(value.get_ref<const std::string&>()));
          },
          [](const JobState& state) { return Json(state_name(state)); }};
}

// A percentage that is no number (never measured) is stored as 0.
fields::Codec<double> percentage() {
  return {schema::number(), [](const Json& value) { return std::optional(value.get<double>()); },
          [](const double& value) { return Json(std::isfinite(value) ? value : 0.0); }};
}

const fields::Table<WrittenFiles>& written_files_fields() {
  static const fields::Table<WrittenFiles> table = {
      fields::required("downloads", &WrittenFiles::downloads, fields::texts()),
      fields::required("merges", &WrittenFiles::merges, fields::texts()),
  };
  return table;
}

const fields::Table<JobRecord>& job_record_fields() {
  using J = JobRecord;
  static const fields::Table<J> table = {
      fields::required("id", &J::id, fields::text()),
      fields::required("url", &J::url, fields::text()),
      fields::required("options", &J::options,
                       fields::record("DownloadOptions", download_options_fields())),
      fields::required("metadata", &J::metadata,
                       fields::record("VideoMetadata", video_metadata_fields())),
      fields::required("state", &J::state, job_state()),
      fields::optional("files", &J::files, fields::record("WrittenFiles", written_files_fields())),
      fields::optional("progress", &J::progress, percentage()),
  };
  return table;
}

const schema::TypePtr& job_record_schema() {
  static const auto type = fields::record_schema("JobRecord", job_record_fields());
  return type;
}

// The stored list is changed as JSON, one job at a time: the others are neither converted
// nor checked again, and while this process alone writes the file it is not even read.
Status change_jobs(const std::function<void(Json&)>& change) {
  static std::mutex mutex;  // the cache below is the process's one copy
  static storage::DataFileCache cache;
  std::lock_guard lock(mutex);
  return storage::update_data_file(
      kJobsFile, job_list_schema(),
      [&](std::optional<Json> stored) {
        Json jobs = stored ? std::move(*stored) : Json::array();
        change(jobs);
        return jobs;
      },
      &cache);
}

Json::array_t::iterator find_job(Json& jobs, const std::string& id) {
  auto& list = jobs.get_ref<Json::array_t&>();
  return std::find_if(list.begin(), list.end(),
                      [&](const Json& job) { return job.at("id") == id; });
}

}  // namespace

std::string_view state_name(JobState state) {
  for (const auto& [known, text] : kStateNames) {
    if (known == state) return text;
  }
  return "interrupted";
}

const schema::TypePtr& job_list_schema() {
  static const auto type = schema::array_of(job_record_schema());
  return type;
}

Json to_json(const JobRecord& record) {
  return fields::encode(record, job_record_fields());
}

std::vector<JobRecord> job_list_from_checked(const Json& json) {
  std::vector<JobRecord> jobs;
  jobs.reserve(json.size());
  for (const auto& item : json) jobs.push_back(fields::decode(item, job_record_fields()));
  return jobs;
}

std::vector<JobRecord> as_interrupted(std::vector<JobRecord> jobs) {
  for (auto& job : jobs) job.state = JobState::Interrupted;
  return jobs;
}

JobRecord stored_form(JobRecord record) {
  if (record.metadata.thumbnail.starts_with("data:")) record.metadata.thumbnail.clear();
  return record;
}

Result<std::vector<JobRecord>> load_jobs() {
  auto stored = storage::load_data_file(kJobsFile, job_list_schema());
  if (!stored) return std::unexpected(stored.error());
  return *stored ? job_list_from_checked(**stored) : std::vector<JobRecord>{};
}

Status save_job(const JobRecord& record) {
  return change_jobs([&](Json& jobs) {
    Json stored = to_json(stored_form(record));
    if (auto it = find_job(jobs, record.id); it != jobs.get_ref<Json::array_t&>().end()) {
      *it = std::move(stored);
    } else {
      jobs.push_back(std::move(stored));
    }
  });
}

Status forget_job(const std::string& id) {
  return change_jobs([&](Json& jobs) {
    auto& list = jobs.get_ref<Json::array_t&>();
    std::erase_if(list, [&](const Json& job) { return job.at("id") == id; });
  });
}

}  // namespace vidlark::downloader

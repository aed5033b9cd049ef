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

const schema::TypePtr& written_files_schema() {
  static const auto type =
      schema::record("WrittenFiles", {{"downloads", schema::array_of(schema::string())},
                                      {"merges", schema::array_of(schema::string())}});
  return type;
}

const schema::TypePtr& job_record_schema() {
  static const auto type =
      schema::record("JobRecord", {{"id", schema::string()},
                                   {"url", schema::string()},
                                   {"options", download_options_schema()},
                                   {"metadata", video_metadata_schema()},
                                   {"state", schema::string()},
                                   {"files", schema::nullable(written_files_schema()), false},
                                   {"progress", schema::nullable(schema::number()), false}});
  return type;
}

std::vector<std::string> strings_of(const Json& array) {
  std::vector<std::string> strings;
  for (const auto& item : array) strings.push_back(item.get<std::string>());
  return strings;
}

JobRecord job_record_from_checked(const Json& json) {
  JobRecord record{json.at("id").get<std::string>(),
                   json.at("url").get<std::string>(),
                   download_options_from_checked(json.at("options")),
                   video_metadata_from_checked(json.at("metadata")),
                   state_from_name(json.at("state").get_ref<const std::string&>()),
                   {}};
  if (const auto& files = json.at("files"); files.is_object()) {
    record.files.downloads = strings_of(files.at("downloads"));
    record.files.merges = strings_of(files.at("merges"));
  }
  if (const auto& progress = json.at("progress"); progress.is_number())
    record.progress = progress.get<double>();
  return record;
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

Json to_json(const DownloadOptions& options) {
  Json json = Json::object();
  json["is_audio_only"] = options.is_audio_only;
  json["quality"] = options.quality;
  json["output_path"] = options.output_path;
  json["output_format"] = options.output_format;
  write_extra_options(options.subtitles, options.section, json);
  return json;
}

Json to_json(const JobRecord& record) {
  Json json = Json::object();
  json["id"] = record.id;
  json["url"] = record.url;
  json["options"] = to_json(record.options);
  json["metadata"] = to_json(record.metadata);
  json["state"] = state_name(record.state);
  json["files"] = {{"downloads", record.files.downloads}, {"merges", record.files.merges}};
  json["progress"] = std::isfinite(record.progress) ? record.progress : 0.0;
  return json;
}

std::vector<JobRecord> job_list_from_checked(const Json& json) {
  std::vector<JobRecord> jobs;
  jobs.reserve(json.size());
  for (const auto& item : json) jobs.push_back(job_record_from_checked(item));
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

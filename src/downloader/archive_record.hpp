#pragma once

#include "downloader/job_store.hpp"
#include "util/events.hpp"

namespace vidlark::downloader {

// Enters a job that downloaded to its end in the download archive, so that it is known as
// downloaded before wherever it shows up again; a failure to record is logged under the job.
// A video whose extractor is not known (some flat listings lack it) cannot be named there.
void record_in_archive(EventSink& events, const JobRecord& record);

}  // namespace vidlark::downloader

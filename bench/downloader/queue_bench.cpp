// A 1,000-job queue with a limit of 3 over a stand-in yt-dlp that ends at once: the wall time
// with jobs.json written on every change of state against the same queue without the file,
// so the difference is what the file costs per job; and the cost of one job's change in a
// file that holds 1,000 jobs and in one that holds 3.

#include <cstdio>
#include <filesystem>

#include "bench_support.hpp"
#include "downloader/job_queue.hpp"
#include "fake_ytdlp.hpp"
#include "storage/store.hpp"
#include "support/temp_profile.hpp"

using namespace vidlark;
namespace fs = std::filesystem;

namespace {

constexpr int kJobs = 1000;
constexpr int kLimit = 3;

downloader::VideoMetadata metadata(int n) {
  return {"v" + std::to_string(n), "第 " + std::to_string(n) + " 个视频",        "", 212.0,
          std::string("频道"),     "https://v.test/watch?v=" + std::to_string(n)};
}

void run_queue(const testing::TempProfile& profile, bool persist) {
  fs::remove(profile.data_dir() / "jobs.json");
  fs::remove(profile.data_dir() / "history.json");
  bench::DroppingSink events;
  TaskRunner tasks;
  {
    downloader::JobQueue queue(events, tasks, {.ended = nullptr, .persist = persist});
    queue.apply_settings({.max_concurrent = kLimit});
    const downloader::DownloadOptions options{false, "best", (profile.root() / "out").string(),
                                              "original"};
    for (int n = 0; n < kJobs; ++n)
      queue.start("https://v.test/watch?v=" + std::to_string(n), options, metadata(n));
    tasks.drain();
  }
}

// One change of one job in a file that already lists `listed` jobs.
double seconds_per_change(int listed) {
  fs::remove(storage::get_app_dir().value() / "jobs.json");
  const downloader::DownloadOptions options{false, "best", "/v", "mp4"};
  for (int n = 0; n < listed; ++n) {
    (void)downloader::save_job({"job-" + std::to_string(n),
                                "https://v.test/" + std::to_string(n),
                                options,
                                metadata(n),
                                downloader::JobState::Queued,
                                {}});
  }
  constexpr int kChanges = 50;
  downloader::JobRecord changed{
      "job-0", "https://v.test/0", options, metadata(0), downloader::JobState::Running, {}};
  const double total = bench::seconds_of([&] {
    for (int i = 0; i < kChanges; ++i) (void)downloader::save_job(changed);
  });
  return total / kChanges;
}

}  // namespace

int main() {
  testing::TempProfile profile;
  testing::install_fake_ytdlp(profile, {"out", "[download] 100% of 1.00MiB\n"});
  auto settings = storage::default_settings();
  settings.max_concurrent_downloads = kLimit;
  if (!storage::store_settings(settings)) return 1;

  const auto timings =
      bench::alternate(3, {[&] { run_queue(profile, true); }, [&] { run_queue(profile, false); }});
  const double with_file = timings[0].median();
  const double without_file = timings[1].median();
  std::printf("download queue: %d jobs, %d at once, a stand-in yt-dlp that ends at once\n", kJobs,
              kLimit);
  std::printf("  with jobs.json:    median %.3f s, best %.3f s (%.2f ms a job)\n", with_file,
              timings[0].best(), with_file * 1000 / kJobs);
  std::printf("  without the file:  median %.3f s, best %.3f s (%.2f ms a job)\n", without_file,
              timings[1].best(), without_file * 1000 / kJobs);
  std::printf("  the file's cost:   %.2f ms a job (added, started, ended), ratio %.3f\n",
              (with_file - without_file) * 1000 / kJobs, with_file / without_file);
  const double large = seconds_per_change(kJobs);
  const double small = seconds_per_change(kLimit);
  std::printf("  one change with %d jobs listed: %.3f ms; with %d listed: %.3f ms; ratio %.1f\n",
              kJobs, large * 1000, kLimit, small * 1000, large / small);
}

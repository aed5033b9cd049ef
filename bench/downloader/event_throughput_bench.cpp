// Lines per second from a fake yt-dlp through run_download to the event sink, against the
// same lines read through a pipe by cat into /dev/null.

#include <cstdio>
#include <fstream>

#include "bench_support.hpp"
#include "downloader/download_job.hpp"
#include "fake_ytdlp.hpp"
#include "platform/process.hpp"
#include "support/temp_profile.hpp"
#include "util/paths.hpp"

using namespace vidlark;

namespace {

constexpr int kLines = 1'000'000;
constexpr int kErrorEvery = 10;  // every tenth line goes to standard error

void write_lines(const std::filesystem::path& out, const std::filesystem::path& err) {
  std::ofstream o(out), e(err);
  for (int i = 0; i < kLines; ++i) {
    if (i % kErrorEvery == 0) {
      e << "WARNING: line " << i << " on standard error\n";
    } else if (i % 3 == 0) {
      o << "[download] Destination: part " << i << ".mp4\n";
    } else {
      o << "[download]  " << (i % 1000) / 10.0 << "% of  200.00MiB at  10.00MiB/s ETA 00:" << i % 60
        << "\n";
    }
  }
}

}  // namespace

int main() {
  testing::TempProfile profile;
  const auto out = profile.root() / "lines.out";
  const auto err = profile.root() / "lines.err";
  write_lines(out, err);
  testing::install_fake_ytdlp(profile,
                              {"cat", "err", path_to_utf8(err), "cat", "out", path_to_utf8(out)});
  const auto fake = testing::fake_ytdlp_path(profile);

  size_t events = 0;
  const auto timings = bench::alternate(
      5, {[&] {
            bench::CountingSink sink;
            (void)downloader::run_download(sink, "bench", "https://v/1",
                                           {false, "best", profile.root().string(), "original"});
            events = sink.events();
          },
          [&] {
            bench::DroppingSink sink;
            (void)downloader::run_download(sink, "bench", "https://v/1",
                                           {false, "best", profile.root().string(), "original"});
          },
          [&] {
            (void)platform::run_captured(
                {"/bin/sh", {"-c", "'" + fake.string() + "' 2>&1 | cat > /dev/null"}});
          }});
  const double job = timings[0].best(), dropped = timings[1].best(), piped = timings[2].best();

  std::printf("event throughput: %d lines (%d%% on standard error), %zu events; best of 5\n",
              kLines, 100 / kErrorEvery, events);
  std::printf("  run_download to sink: %.3f s, %.0f lines/s (median %.3f s)\n", job, kLines / job,
              timings[0].median());
  std::printf("  run_download, events built but not serialised: %.3f s, %.0f lines/s\n", dropped,
              kLines / dropped);
  std::printf("  cat > /dev/null:      %.3f s, %.0f lines/s (median %.3f s)\n", piped,
              kLines / piped, timings[2].median());
  std::printf("  ratio run_download / cat: %.2f\n", job / piped);
}

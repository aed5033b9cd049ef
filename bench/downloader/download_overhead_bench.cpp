// A 200 MB local file fetched by the real yt-dlp through start_download against the same
// yt-dlp command run directly with its output thrown away: the wall-time ratio.

#include <cstdio>
#include <fstream>
#include <random>

#include "bench_support.hpp"
#include "downloader/download_job.hpp"
#include "real_tools.hpp"
#include "support/https_server.hpp"
#include "support/temp_profile.hpp"

using namespace vidlark;
namespace fs = std::filesystem;

namespace {

constexpr size_t kBytes = 200'000'000;

void write_random_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(42);
  std::vector<uint64_t> block(1 << 16);
  for (size_t written = 0; written < kBytes; written += block.size() * 8) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(std::min(block.size() * 8, kBytes - written)));
  }
}

}  // namespace

int main() {
  testing::TempProfile profile;
  testing::install_system_tools(profile);
  write_random_file(profile.root() / "media" / "big.mp4");
  testing::TestServer server(testing::TestServer::Scheme::Http);
  server.routes().set_mount_point("/media", (profile.root() / "media").string());
  server.start();

  const std::string url = server.origin() + "/media/big.mp4";
  const auto out = profile.root() / "out";
  const downloader::DownloadOptions options{false, "best", out.string(), "original"};
  const downloader::ToolPaths tools{profile.bin_dir() / "yt-dlp", profile.bin_dir() / "quickjs",
                                    profile.bin_dir() / "ffmpeg"};
  const auto clear = [&] { fs::remove_all(out); };

  std::vector<std::string> direct = {"-c", "exec \"$0\" \"$@\" > /dev/null 2>&1",
                                     tools.ytdlp.string()};
  for (auto& arg : downloader::download_arguments(tools, url, options)) direct.push_back(arg);

  size_t events = 0;
  bool ok = true;
  const auto timings = bench::alternate(
      7, {[&] {
            clear();
            bench::CountingSink sink;
            ok = ok && downloader::run_download(sink, "bench", url, options).has_value();
            events = sink.events();
          },
          [&] {
            clear();
            auto run = platform::run_captured({"/bin/sh", direct});
            ok = ok && run && run->status.success();
          }});
  const auto& through_job = timings[0];
  const auto& run_directly = timings[1];

  std::printf("download overhead: %zu MB by the real yt-dlp over 127.0.0.1%s\n", kBytes / 1000000,
              ok ? "" : " (A RUN FAILED)");
  std::printf("  through run_download: median %.3f s, best %.3f s (%zu events)\n",
              through_job.median(), through_job.best(), events);
  std::printf("  yt-dlp run directly:  median %.3f s, best %.3f s\n", run_directly.median(),
              run_directly.best());
  std::printf("  ratio of medians %.3f, of bests %.3f\n",
              through_job.median() / run_directly.median(),
              through_job.best() / run_directly.best());
}

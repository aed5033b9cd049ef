// Peak memory of condensing a large flat playlist: the answer read member by member, against
// parsing the whole document first (as the condenser did before). Each way runs in a child
// of its own that reads the document from a file, so one way's heap cannot lower another's.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "downloader/metadata.hpp"
#include "platform/atomic_file.hpp"
#include "support/temp_profile.hpp"

using namespace vidlark;

namespace {

std::string flat_playlist(int entries) {
  std::string out = R"({"_type":"playlist","id":"PLbench","title":"Bench","entries":[)";
  for (int i = 0; i < entries; ++i) {
    const std::string id = "vid" + std::to_string(i);
    std::string thumbnails;
    for (int size : {94, 110, 138, 188}) {
      if (!thumbnails.empty()) thumbnails += ",";
      thumbnails += R"({"url":"https://img.example.invalid/vi/)" + id + "/hq" +
                    std::to_string(size) + R"(.jpg","height":)" + std::to_string(size) + "}";
    }
    if (i) out += ",";
    out += R"({"_type":"url","ie_key":"Generic","id":")" + id +
           R"(","url":"https://video.example.invalid/watch?v=)" + id + R"(","title":"Entry )" +
           std::to_string(i) + R"( – 标题","description":null,"duration":)" +
           std::to_string(60 + i % 3000) + R"(,"channel":"Channel","uploader":"Uploader",)" +
           R"("thumbnails":[)" + thumbnails + R"(],"view_count":)" + std::to_string(i * 37) + "}";
  }
  return out + "]}";
}

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Peak resident memory of `body` beyond what the process held before it, in MiB.
double peak_beyond_start(const std::string& file,
                         const std::function<void(const std::string&)>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string document = *platform::read_file(file);
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak count
    const long before = status_kib("VmRSS:");
    body(document);
    const double mib = static_cast<double>(status_kib("VmHWM:") - before) / 1024.0;
    (void)!write(pipe_fds[1], &mib, sizeof mib);
    _exit(0);
  }
  double mib = -1;
  (void)!read(pipe_fds[0], &mib, sizeof mib);
  waitpid(pid, nullptr, 0);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  return mib;
}

}  // namespace

int main() {
  testing::TempProfile profile;
  for (int entries : {10'000, 100'000}) {
    const std::string document = flat_playlist(entries);
    const auto file = profile.root() / "playlist.json";
    testing::write_text(file, document);
    size_t answered = 0;
    const double condensed = peak_beyond_start(file.string(), [&](const std::string& text) {
      answered = std::get<downloader::PlaylistMetadata>(*downloader::parse_metadata_output(text))
                     .entries.size();
    });
    const double whole = peak_beyond_start(file.string(), [&](const std::string& text) {
      const Json parsed = Json::parse(text);
      downloader::PlaylistMetadata playlist;
      for (const auto& entry : parsed["entries"])
        playlist.entries.push_back(downloader::video_metadata_from_json(entry));
      answered = playlist.entries.size();
    });
    std::printf("metadata memory: %d entries, %.1f MiB document\n", entries,
                static_cast<double>(document.size()) / 1048576.0);
    std::printf(
        "  peak beyond the document: condensed while parsing %.1f MiB, whole document "
        "parsed first %.1f MiB; ratio %.2f\n",
        condensed, whole, whole / condensed);
  }
}

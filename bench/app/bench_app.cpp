// Start-up time and memory of the whole application against a bare GTK + WebKitGTK program
// showing one page: the splash, the Download page, a 1,000-entry playlist listed, and three
// downloads running. Tools are stand-ins: a fake yt-dlp answers the playlist query with a
// prepared document and "downloads" by printing progress lines slowly. Run on a display
// (bench/app/run-bench wraps it in a private one); prints medians and ratios.

#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/identity.hpp"
#include "harness.hpp"

extern char** environ;

namespace {

using namespace vidlark::bench;
namespace fs = std::filesystem;
constexpr int kEntries = 1000;
constexpr int kDownloads = 3;
constexpr std::chrono::seconds kSettle{1};
constexpr const char* kPlaylistAddress = "https://video.example/playlist?list=PLbench";

// Serves one small image under any path, so that every entry has a thumbnail of its own.
class ThumbnailServer {
 public:
  ThumbnailServer() {
    std::ifstream file(PLACEHOLDER_PNG, std::ios::binary);
    image_.assign(std::istreambuf_iterator<char>(file), {});
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
      ++served_;
      response.set_content(image_, "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ThumbnailServer() {
    server_.stop();
    thread_.join();
  }
  std::string address(int entry) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/vi/" + std::to_string(entry) + ".png";
  }
  long served() const { return served_; }

 private:
  httplib::Server server_;
  std::string image_;
  int port_ = 0;
  std::atomic<long> served_{0};
  std::thread thread_;
};

std::string playlist_document(const ThumbnailServer& thumbnails) {
  Json entries = Json::array();
  for (int i = 0; i < kEntries; ++i) {
    const std::string id = "bench" + std::to_string(i);
    entries.push_back({{"_type", "url"},
                       {"id", id},
                       {"title", "基准测试视频 " + std::to_string(i + 1)},
                       {"url", "https://video.example/watch?v=" + id},
                       {"duration", 60 + i},
                       {"uploader", "Bench Channel"},
                       {"thumbnail", thumbnails.address(i)}});
  }
  return Json{
      {"_type", "playlist"}, {"id", "PLbench"}, {"title", "基准播放列表"}, {"entries", entries}}
      .dump();
}

// Answers --version, the metadata query (with the document beside it), and otherwise prints
// a progress line every 0.3 s for half a minute, as a download on a slow line would. It
// stops once nobody reads it: the application's end does not reach its process group.
constexpr const char* kFakeYtdlp = R"sh(#!/bin/sh
for arg; do
  case "$arg" in
    --version) echo 2025.01.01; exit 0 ;;
    --dump-single-json) cat "$(dirname "$0")/playlist.json"; exit 0 ;;
  esac
done
i=0
while [ "$i" -lt 100 ]; do
  echo "[download]  $i.0% of   10.00MiB at    1.00MiB/s ETA 00:30" || exit 1
  i=$((i + 1))
  sleep 0.3
done
echo "[download] 100% of   10.00MiB in 00:00:30 at 1.00MiB/s"
)sh";

void install_tools(const fs::path& data_home, const std::string& playlist) {
  install_stand_in_tools(data_home);
  const fs::path bin = tool_folder(data_home);
  std::ofstream(bin / "yt-dlp", std::ios::trunc) << kFakeYtdlp;
  std::ofstream(bin / "playlist.json") << playlist;
}

// Reports `name` two frames after `ready()` first holds, so that what it found is drawn.
std::string when_drawn(const std::string& ready, const std::string& name) {
  return "const ready = () => " + ready +
         ";\n"
         "const tick = () => ready() ? requestAnimationFrame(() => requestAnimationFrame(() => "
         "__probe.report({ " +
         name + ": true }))) : setTimeout(tick, 20);\ntick();\n";
}

const std::string kAnalysePlaylist =
    std::string("const input = document.querySelector('input[aria-label=\"链接\"]');\n") +
    "input.value = '" + kPlaylistAddress +
    "';\n"
    "input.dispatchEvent(new Event('input'));\n"
    "document.querySelector('button[aria-label=\"解析\"]').click();\n" +
    when_drawn(
        "document.querySelectorAll('[data-testid=entry]').length > 0 && "
        "document.querySelector('[data-testid=metadata-card]').textContent.includes('" +
            std::to_string(kEntries) + " 个视频')",
        "listed");

// Each click waits for the page to redraw after the one before: clearing the selection puts
// new entry objects behind the same checkboxes.
const std::string kStartThree =
    "const later = (step) => setTimeout(step, 100);\n"
    "const buttons = [...document.querySelectorAll('button')];\n"
    "buttons.find((b) => b.textContent.trim() === '取消全选').click();\n"
    "later(() => {\n"
    "  const boxes = document.querySelectorAll('[data-testid=entry] button[role=checkbox]');\n"
    "  for (let i = 0; i < " +
    std::to_string(kDownloads) +
    "; ++i) boxes[i].click();\n"
    "  later(() => document.querySelector('[data-testid=start]').click());\n"
    "});\n" +
    when_drawn(
        "[...document.querySelectorAll('[data-testid=task-bar]')].filter((bar) => "
        "parseFloat(bar.style.width) > 0).length === " +
            std::to_string(kDownloads),
        "downloading");

struct Figures {
  std::vector<double> splash, download_page, listed_after, main_mapped;
  std::vector<TreeMemory> idle, listed, downloading;
  std::map<std::string, int> processes_downloading;
};

void baseline_round(const std::string& bare, Figures& f) {
  Subject s(bare, {});
  const double frame = s.wait_ms(has_key("frame"));
  f.splash.push_back(frame);
  f.download_page.push_back(frame);
  settle(kSettle);
  const TreeMemory memory = tree_memory_mib(s.pid());
  f.idle.push_back(memory);
  f.listed.push_back(memory);
  f.downloading.push_back(memory);
}

void run_in_main(Subject& s, const std::string& body) {
  s.send(Json{{"window", "main"}, {"script", "(() => {\n" + body + "})()"}}.dump());
}

void app_round(const std::string& app, const std::string& playlist, Figures& f) {
  const ScratchHome home;
  install_tools(home.path() / "data", playlist);
  Subject s(app, home.environment());
  f.splash.push_back(s.wait_ms(has("frame", "/splashscreen.html")));
  // The main page draws its first frame only once its window is shown.
  f.download_page.push_back(s.wait_ms(has("frame", "/")));
  settle(kSettle);
  f.idle.push_back(tree_memory_mib(s.pid()));

  const auto asked = Clock::now();
  run_in_main(s, kAnalysePlaylist);
  f.listed_after.push_back(s.wait_ms(has_key("listed"), asked));
  settle(kSettle);
  f.listed.push_back(tree_memory_mib(s.pid()));

  run_in_main(s, kStartThree);
  s.wait_ms(has_key("downloading"), Clock::now());
  settle(std::chrono::seconds(2));
  f.downloading.push_back(tree_memory_mib(s.pid()));
  f.processes_downloading = process_tree_names(s.pid());
}

// Whether the display shows a window whose title begins with `title`.
bool window_shown(const std::string& title) {
  const std::vector<std::string> args = {"xdotool", "search", "--onlyvisible", "--name",
                                         "^" + title};
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  // A window that closes while it searches makes it print an X error; that is no answer.
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int failed = posix_spawnp(&pid, "xdotool", &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (failed) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The shipped executable reports nothing, so it is watched from outside: the time until
// its main window is mapped, and its memory idle after that. This checks that the
// instrumented host measured above costs what the real one does.
void real_round(const std::string& app, Figures& f) {
  const ScratchHome home;
  install_stand_in_tools(home.path() / "data");
  const auto started = Clock::now();
  Subject s(app, home.environment());
  while (!window_shown(vidlark::kMainWindowTitle)) {
    if (Clock::now() - started > std::chrono::seconds(60)) {
      std::fputs("bench: the main window of the application did not appear\n", stderr);
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  f.main_mapped.push_back(
      std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  settle(kSettle);
  f.idle.push_back(tree_memory_mib(s.pid()));
}

std::vector<double> pss_of(const std::vector<TreeMemory>& samples) {
  std::vector<double> values;
  for (const auto& sample : samples) values.push_back(sample.pss);
  return values;
}

std::vector<double> private_of(const std::vector<TreeMemory>& samples) {
  std::vector<double> values;
  for (const auto& sample : samples) values.push_back(sample.private_only);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc == 5 ? std::atoi(argv[4]) : 5;
  if ((argc != 4 && argc != 5) || rounds < 1) {
    std::fputs("usage: bench_app PROBE_APP APP BARE_WEBKIT [ROUNDS] (on a display)\n", stderr);
    return 2;
  }
  ThumbnailServer thumbnails;
  const std::string playlist = playlist_document(thumbnails);
  Figures app, real, base;
  for (int round = 0; round < rounds; ++round) {
    baseline_round(argv[3], base);
    app_round(argv[1], playlist, app);
    real_round(argv[2], real);
  }

  std::printf(
      "application benchmark: median of %d rounds; baseline = bare GTK + WebKitGTK, one "
      "window, one page (its first frame; its memory when idle)\n",
      rounds);
  print_table_header();
  print_row("exec -> splash painted (ms)", app.splash, base.splash);
  print_row("exec -> Download page shown, tools present (ms)", app.download_page,
            base.download_page);
  const std::pair<const char*, std::vector<TreeMemory> Figures::*> states[] = {
      {"idle on the Download page", &Figures::idle},
      {"1,000-entry playlist listed", &Figures::listed},
      {"three downloads running", &Figures::downloading}};
  for (const auto& [state, member] : states) {
    print_row("PSS, " + std::string(state) + " (MiB)", pss_of(app.*member), pss_of(base.*member));
  }
  for (const auto& [state, member] : states) {
    print_row("private, " + std::string(state) + " (MiB)", private_of(app.*member),
              private_of(base.*member));
  }
  print_row("shipped executable: exec -> main window mapped (ms)", real.main_mapped,
            base.download_page);
  print_row("shipped executable: PSS, idle on the Download page (MiB)", pss_of(real.idle),
            pss_of(base.idle));
  std::printf("%-58s %12.1f\n", "click -> 1,000-entry playlist drawn (ms)",
              median(app.listed_after));
  std::printf("thumbnails served from 127.0.0.1 in all rounds: %ld\n", thumbnails.served());
  std::printf("processes counted while downloading:");
  for (const auto& [name, count] : app.processes_downloading)
    std::printf(" %s x%d", name.c_str(), count);
  std::printf("\n");
  return 0;
}

// Start-up time, memory and event delivery of the shell against a bare GTK + WebKitGTK
// program showing one page. Run on a display (bench/shell/run-bench wraps it in a
// private one); prints medians of several rounds and the ratio to the baseline.

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/identity.hpp"
#include "support/group_child.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
constexpr long kEvents = 10000;
constexpr int kRounds = 5;

class Subject {
 public:
  Subject(const std::string& program, const std::map<std::string, std::string>& env) {
    started_ = Clock::now();
    const auto child = vidlark::testing::spawn_group_child({program}, env);
    if (child.pid < 0) std::abort();
    pid_ = child.pid;
    to_ = child.to_child;
    from_ = child.from_child;
    reader_ = std::thread([this] { read(); });
  }

  ~Subject() {
    close(to_);
    kill(-pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    reader_.join();
    close(from_);
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) < 0) std::abort();
  }

  // Milliseconds from exec (or from `since`) to the first report that matches.
  double wait_ms(const std::function<bool(const Json&)>& match,
                 std::optional<Clock::time_point> since = {}) {
    std::unique_lock lock(mutex_);
    std::optional<Clock::time_point> at;
    cv_.wait_for(lock, std::chrono::seconds(120), [&] {
      for (const auto& [time, report] : reports_) {
        if ((!since || time >= *since) && match(report)) {
          at = time;
          return true;
        }
      }
      return ended_;
    });
    if (!at) {
      std::fprintf(stderr, "bench: a report did not arrive\n");
      std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(*at - since.value_or(started_)).count();
  }

  pid_t pid() const { return pid_; }

 private:
  void read() {
    std::string pending;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(from_, buffer, sizeof buffer)) > 0) {
      const auto now = Clock::now();
      pending.append(buffer, static_cast<size_t>(got));
      size_t newline;
      while ((newline = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        Json value = Json::parse(line, nullptr, false);
        if (!value.is_object() || !value.contains("report")) continue;
        std::lock_guard lock(mutex_);
        reports_.emplace_back(now, value["report"]);
        cv_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  Clock::time_point started_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<Clock::time_point, Json>> reports_;
  bool ended_ = false;
};

std::function<bool(const Json&)> has(const std::string& key, const Json& value) {
  return
      [key, value](const Json& r) { return r.is_object() && r.contains(key) && r[key] == value; };
}
std::function<bool(const Json&)> has_key(const std::string& key) {
  return [key](const Json& r) { return r.is_object() && r.contains(key); };
}

// PSS of a process and every process it started, in MiB.
double pss_tree_mib(pid_t root) {
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close_paren = text.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(text.substr(close_paren + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[std::stoi(name)] = ppid;
  }
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent)
      if (tree.contains(ppid) && tree.insert(pid).second) grew = true;
  }
  double kib = 0;
  for (const pid_t pid : tree) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      if (line.rfind("Pss:", 0) == 0) kib += std::stod(line.substr(4));
    }
  }
  return kib / 1024.0;
}

void settle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

struct Figures {
  std::vector<double> first_frame, mounted, pss_both, pss_after, rate;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void baseline_round(const std::string& bare, Figures& f) {
  Subject s(bare, {});
  f.first_frame.push_back(s.wait_ms(has_key("frame")));
  f.mounted.push_back(s.wait_ms(has_key("mounted")));
  settle();
  const double pss = pss_tree_mib(s.pid());
  f.pss_both.push_back(pss);
  f.pss_after.push_back(pss);
  const auto sent = Clock::now();
  s.send("burst " + std::to_string(kEvents));
  f.rate.push_back(kEvents / (s.wait_ms(has("delivered", kEvents), sent) / 1000.0));
}

void app_round(const std::string& app, const std::string& home, Figures& f) {
  Subject s(
      app,
      {{"HOME", home}, {"XDG_DATA_HOME", home + "/data"}, {"XDG_CONFIG_HOME", home + "/config"}});
  f.first_frame.push_back(s.wait_ms(has("frame", "/splashscreen.html")));
  f.mounted.push_back(s.wait_ms(has("mounted", "/")));
  f.pss_both.push_back(pss_tree_mib(s.pid()));
  s.wait_ms(has("frame", "/"));  // drawn only once the main window is shown
  settle();
  f.pss_after.push_back(pss_tree_mib(s.pid()));
  const std::string script =
      "(() => { let n = 0; const stop = __VIDLARK__.listen('bench', () => { if (++n === " +
      std::to_string(kEvents) +
      ") { stop(); __probe.report({ delivered: n }); } }); __VIDLARK__.invoke('probe_emit', { "
      "event: 'bench', count: " +
      std::to_string(kEvents) + " }); })()";
  const auto sent = Clock::now();
  s.send(Json{{"window", "main"}, {"script", script}}.dump());
  f.rate.push_back(kEvents / (s.wait_ms(has("delivered", kEvents), sent) / 1000.0));
}

}  // namespace

// The start-up check finds all three tools present and fetches nothing, as on a machine
// where they were installed before.
void install_stand_in_tools(const std::string& data_home) {
  const auto bin = std::filesystem::path(data_home) / vidlark::kAppIdentifier / "bin";
  std::filesystem::create_directories(bin);
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"}) {
    std::ofstream(bin / tool) << "#!/bin/sh\necho 2025.01.01\n";
    std::filesystem::permissions(bin / tool, std::filesystem::perms::owner_all);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_shell PROBE_APP BARE_WEBKIT (on a display)\n", stderr);
    return 2;
  }
  char home_template[] = "/tmp/vidlark-bench-XXXXXX";
  const std::string home = mkdtemp(home_template);
  install_stand_in_tools(home + "/data");
  Figures app, base;
  for (int round = 0; round < kRounds; ++round) {
    baseline_round(argv[2], base);
    app_round(argv[1], home, app);
  }
  std::filesystem::remove_all(home);

  std::printf(
      "shell benchmark: median of %d rounds; baseline = bare GTK + WebKitGTK, one window, one "
      "page\n",
      kRounds);
  std::printf("%-44s %12s %12s %8s\n", "figure", "vidlark", "baseline", "ratio");
  auto row = [](const char* name, const std::vector<double>& a, const std::vector<double>& b) {
    std::printf("%-44s %12.1f %12.1f %8.2f\n", name, median(a), median(b), median(a) / median(b));
  };
  row("exec -> splash first frame (ms)", app.first_frame, base.first_frame);
  row("exec -> main page mounted (ms)", app.mounted, base.mounted);
  row("PSS, both windows open (MiB)", app.pss_both, base.pss_both);
  row("PSS, after the hand-over (MiB)", app.pss_after, base.pss_after);
  row("event delivery to a page (events/s)", app.rate, base.rate);
  return 0;
}

#include "harness.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "config/identity.hpp"
#include "support/group_child.hpp"

namespace vidlark::bench {

Subject::Subject(const std::string& program, const std::map<std::string, std::string>& env) {
  started_ = Clock::now();
  const auto child = vidlark::testing::spawn_group_child({program}, env);
  if (child.pid < 0) std::abort();
  pid_ = child.pid;
  to_ = child.to_child;
  from_ = child.from_child;
  reader_ = std::thread([this] { read(); });
}

Subject::~Subject() {
  close(to_);
  kill(-pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
  // The web processes outlive the root by a moment; while they live they share library pages
  // with the next subject and lower its PSS.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (kill(-pid_, 0) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  reader_.join();
  close(from_);
}

void Subject::send(const std::string& line) {
  const std::string text = line + "\n";
  if (write(to_, text.data(), text.size()) < 0) std::abort();
}

double Subject::wait_ms(const Match& match, std::optional<Clock::time_point> since,
                        std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<Clock::time_point> at;
  cv_.wait_for(lock, limit, [&] {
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

std::optional<double> Subject::seen_ms(const Match& match) const {
  std::lock_guard lock(mutex_);
  for (const auto& [time, report] : reports_)
    if (match(report)) return std::chrono::duration<double, std::milli>(time - started_).count();
  return std::nullopt;
}

std::optional<Json> Subject::seen(const Match& match) const {
  std::lock_guard lock(mutex_);
  for (const auto& [time, report] : reports_)
    if (match(report)) return report;
  return std::nullopt;
}

void Subject::read() {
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

Match has(const std::string& key, const Json& value) {
  return
      [key, value](const Json& r) { return r.is_object() && r.contains(key) && r[key] == value; };
}

Match has_key(const std::string& key) {
  return [key](const Json& r) { return r.is_object() && r.contains(key); };
}

namespace {

std::map<pid_t, pid_t> parents_of_all_processes() {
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
  return parent;
}

std::set<pid_t> process_tree(pid_t root) {
  const auto parent = parents_of_all_processes();
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent)
      if (tree.contains(ppid) && tree.insert(pid).second) grew = true;
  }
  return tree;
}

}  // namespace

std::map<std::string, int> process_tree_names(pid_t root) {
  std::map<std::string, int> names;
  for (const pid_t pid : process_tree(root)) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name)) ++names[name];
  }
  return names;
}

TreeMemory tree_memory_mib(pid_t root) {
  double pss_kib = 0, private_kib = 0, anonymous_kib = 0;
  for (const pid_t pid : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      if (line.rfind("Pss:", 0) == 0) pss_kib += std::stod(line.substr(4));
      if (line.rfind("Private_", 0) == 0) private_kib += std::stod(line.substr(line.find(':') + 1));
      if (line.rfind("Anonymous:", 0) == 0) anonymous_kib += std::stod(line.substr(10));
    }
  }
  return {pss_kib / 1024.0, private_kib / 1024.0, anonymous_kib / 1024.0};
}

double tree_cpu_seconds(pid_t root) {
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  double seconds = 0;
  for (const pid_t pid : process_tree(root)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close_paren = text.rfind(')');
    if (close_paren == std::string::npos) continue;
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::istringstream rest(text.substr(close_paren + 2));
    std::string field;
    for (int i = 3; i <= 13; ++i) rest >> field;
    double user = 0, system = 0;
    rest >> user >> system;
    seconds += (user + system) / ticks;
  }
  return seconds;
}

double pss_tree_mib(pid_t root) {
  return tree_memory_mib(root).pss;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void print_table_header() {
  std::printf("%-58s %12s %12s %8s\n", "figure", "vidlark", "baseline", "ratio");
}

void print_row(const std::string& figure, const std::vector<double>& subject,
               const std::vector<double>& baseline) {
  std::printf("%-58s %12.1f %12.1f %8.2f\n", figure.c_str(), median(subject), median(baseline),
              median(subject) / median(baseline));
}

void settle(std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
}

std::filesystem::path tool_folder(const std::filesystem::path& data_home) {
  return data_home / vidlark::kAppIdentifier / "bin";
}

void install_stand_in_tools(const std::filesystem::path& data_home) {
  const auto bin = tool_folder(data_home);
  std::filesystem::create_directories(bin);
  for (const char* tool : {"yt-dlp", "quickjs", "ffmpeg"}) {
    std::ofstream(bin / tool) << "#!/bin/sh\necho 2025.01.01\n";
    std::filesystem::permissions(bin / tool, std::filesystem::perms::owner_all);
  }
}

ScratchHome::ScratchHome() {
  char name[] = "/tmp/vidlark-bench-XXXXXX";
  if (!mkdtemp(name)) std::abort();
  path_ = name;
}

ScratchHome::~ScratchHome() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::map<std::string, std::string> ScratchHome::environment() const {
  return {{"HOME", path_.string()},
          {"XDG_DATA_HOME", (path_ / "data").string()},
          {"XDG_CONFIG_HOME", (path_ / "config").string()}};
}

}  // namespace vidlark::bench

#pragma once

// Pieces every display benchmark shares: a subject program that reports JSON lines, the
// memory of a process tree, medians, and a profile whose tools are already installed.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vidlark::bench {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using Match = std::function<bool(const Json&)>;

// A program started in a process group of its own, whose {"report": …} lines on standard
// output are kept with the time they arrived. Ending it ends the whole group.
class Subject {
 public:
  Subject(const std::string& program, const std::map<std::string, std::string>& env);
  ~Subject();
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  void send(const std::string& line);

  // Milliseconds from exec (or from `since`) to the first report that matches; ends the
  // benchmark when none arrives within `limit`.
  double wait_ms(const Match& match, std::optional<Clock::time_point> since = {},
                 std::chrono::seconds limit = std::chrono::seconds(120));
  // The same without waiting: none when no such report has arrived yet.
  std::optional<double> seen_ms(const Match& match) const;
  // The first report that matches, if one has arrived.
  std::optional<Json> seen(const Match& match) const;

  pid_t pid() const { return pid_; }

 private:
  void read();

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  Clock::time_point started_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<Clock::time_point, Json>> reports_;
  bool ended_ = false;
};

Match has(const std::string& key, const Json& value);
Match has_key(const std::string& key);

// Memory of a process and every process it started, in MiB: PSS, the pages no other process
// maps, and the anonymous pages. The first two move with what else runs: a library page that
// another program maps too counts half in PSS and is no longer private. Anonymous memory is
// the program's own whatever else runs.
struct TreeMemory {
  double pss = 0;
  double private_only = 0;
  double anonymous = 0;
};
TreeMemory tree_memory_mib(pid_t root);
// Processor time (user and system) that process and the ones it started have used so far,
// in seconds: unlike a wall-clock time, it hardly moves with what else the machine runs.
double tree_cpu_seconds(pid_t root);
double pss_tree_mib(pid_t root);
// The names of the processes in that tree, each with how many run under it.
std::map<std::string, int> process_tree_names(pid_t root);

double median(std::vector<double> values);

// A table of figures: the header names the two programs; each row prints both medians and
// their ratio.
void print_table_header();
void print_row(const std::string& figure, const std::vector<double>& subject,
               const std::vector<double>& baseline);

// Lets a window finish what it does after its first frame before memory is read.
void settle(std::chrono::milliseconds pause = std::chrono::milliseconds(500));

// Stand-in tools under `data_home`, so that the start-up check finds all three present and
// fetches nothing, as on a machine where they were installed before.
void install_stand_in_tools(const std::filesystem::path& data_home);
std::filesystem::path tool_folder(const std::filesystem::path& data_home);

// A scratch folder under /tmp, removed with everything in it at the end of its scope.
class ScratchHome {
 public:
  ScratchHome();
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // HOME and the XDG folders pointed into this one.
  std::map<std::string, std::string> environment() const;

 private:
  std::filesystem::path path_;
};

}  // namespace vidlark::bench

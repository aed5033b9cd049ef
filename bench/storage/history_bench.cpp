// Time per add_history_item and get_history call on large histories, next to the cost of
// just reading and parsing the same file with nlohmann (the floor for "read afresh").

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "commands/dispatcher.hpp"
#include "platform/atomic_file.hpp"
#include "storage/store.hpp"

namespace {

using namespace vidlark;
using Clock = std::chrono::steady_clock;

double seconds_per_call(int calls, const std::function<void()>& body) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) body();
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

storage::HistoryItem sample(int i) {
  return {"5f0c3d2e-0000-4000-8000-" + std::to_string(100000000000 + i),
          "一个相当长的视频标题 A fairly long video title #" + std::to_string(i),
          "https://i.ytimg.com/vi/abcdefghijk/maxresdefault.jpg",
          "https://www.youtube.com/watch?v=abcdefghijk",
          "/home/user/Downloads",
          Timestamp::now(),
          i % 7 ? "success" : "failed",
          "mp4"};
}

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};
class NoWindows : public commands::WindowHost {
 public:
  void close_window(std::string_view) override {}
  void show_window(std::string_view) override {}
  void quit_application() override {}
};

}  // namespace

int main() {
  char pattern[] = "/tmp/vidlark-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  setenv("XDG_DATA_HOME", pattern, 1);
  const auto file = *storage::get_app_dir() / "history.json";

  Config config;
  NoEvents events;
  NoWindows windows;
  TaskRunner tasks;
  commands::AppContext context{config, events, tasks, windows};

  std::printf("%8s %10s %14s %14s %14s %10s %10s\n", "entries", "file MiB", "parse alone ms",
              "get_history ms", "add_item ms", "get/parse", "add/parse");
  for (const int entries : {1000, 10000, 100000}) {
    std::vector<storage::HistoryItem> items;
    for (int i = 0; i < entries; ++i) items.push_back(sample(i));
    if (!storage::store_history(items)) return 1;
    const int calls = entries >= 100000 ? 5 : entries >= 10000 ? 20 : 100;

    const double parse = seconds_per_call(calls, [&] {
      auto text = platform::read_file(file);
      auto json = nlohmann::json::parse(*text);
      if (json.size() != static_cast<size_t>(entries)) std::abort();
    });
    const double get = seconds_per_call(calls, [&] {
      commands::dispatch(context, "get_history", Json::object(), [](commands::Answer a) {
        if (!a) std::abort();
        (void)write_compact_json(*a);  // the page receives it as text
      });
    });
    int next = entries;
    const double add = seconds_per_call(calls, [&] {
      if (!storage::add_history_item(sample(next++))) std::abort();
    });
    std::printf("%8d %10.2f %14.2f %14.2f %14.2f %10.2f %10.2f\n", entries,
                static_cast<double>(std::filesystem::file_size(file)) / (1 << 20), parse * 1e3,
                get * 1e3, add * 1e3, get / parse, add / parse);
  }
  std::filesystem::remove_all(pattern);
}

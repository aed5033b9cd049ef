// Start-up time, memory and event delivery of the shell against a bare GTK + WebKitGTK
// program showing one page. Run on a display (bench/shell/run-bench wraps it in a
// private one); prints medians of several rounds and the ratio to the baseline.

#include <cstdio>
#include <string>
#include <vector>

#include "harness.hpp"

namespace {

using namespace vidlark::bench;
constexpr long kEvents = 10000;
constexpr int kRounds = 5;

struct Figures {
  std::vector<double> first_frame, mounted, pss_both, pss_after, rate;
};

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

void app_round(const std::string& app, const ScratchHome& home, Figures& f) {
  Subject s(app, home.environment());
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

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_shell PROBE_APP BARE_WEBKIT (on a display)\n", stderr);
    return 2;
  }
  const ScratchHome home;
  install_stand_in_tools(home.path() / "data");
  Figures app, base;
  for (int round = 0; round < kRounds; ++round) {
    baseline_round(argv[2], base);
    app_round(argv[1], home, app);
  }

  std::printf(
      "shell benchmark: median of %d rounds; baseline = bare GTK + WebKitGTK, one window, one "
      "page\n",
      kRounds);
  print_table_header();
  print_row("exec -> splash first frame (ms)", app.first_frame, base.first_frame);
  print_row("exec -> main page mounted (ms)", app.mounted, base.mounted);
  print_row("PSS, both windows open (MiB)", app.pss_both, base.pss_both);
  print_row("PSS, after the hand-over (MiB)", app.pss_after, base.pss_after);
  print_row("event delivery to a page (events/s)", app.rate, base.rate);
  return 0;
}

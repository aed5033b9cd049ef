// The probe host over one asset table, chosen at build time (PROBE_ASSETS).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe/probe_host.hpp"

vidlark::bridge::AssetTable PROBE_ASSETS();

int main(int argc, char** argv) {
  const int status = vidlark::shell::probe::run_probe(
      PROBE_ASSETS(), std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  std::fflush(stdout);  // not fflush(nullptr): it would wait for a reader holding stdin
  std::fflush(stderr);
  std::_Exit(status);
}

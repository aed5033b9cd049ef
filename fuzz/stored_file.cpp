// settings.json and history.json as the store reads them. What reads must write back to a
// text that reads the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/records.hpp"

using namespace vidlark;

template <class Record>
void check_round_trip(const Result<Record>& read, Result<Record> (*parse)(std::string_view)) {
  if (!read) return;
  const auto again = parse(write_pretty_json(storage::to_json(*read)));
  if (!again || !(*again == *read)) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip(storage::parse_settings(text), storage::parse_settings);
  check_round_trip(storage::parse_history(text), storage::parse_history);
  return 0;
}

// A downloaded archive's ZIP central directory, and the extraction rules on its names.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "binary_manager/archive.hpp"

using namespace vidlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto* profile : {&platform::linux_profile(), &platform::windows_profile()}) {
    const auto quickjs = binary_manager::quickjs_rule(*profile);
    const auto ffmpeg = binary_manager::ffmpeg_rule(*profile);
    for (const auto& name : binary_manager::stored_zip_names(bytes)) {
      (void)binary_manager::decide_entry(quickjs, name);
      (void)binary_manager::decide_entry(ffmpeg, name);
    }
  }
  return 0;
}

#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "downloader/redaction.hpp"
#include "storage/ytdlp_settings.hpp"
#include "util/error.hpp"

namespace vidlark::downloader {

// What one run of yt-dlp takes from the settings to reach a page: the output encoding, the
// cookies and proxy arguments, and the redactor for everything it prints. yt-dlp writes the cookie
// jar back into the file it read (dropping the lines it could not parse), and several runs may read
// at once, so each run reads a private copy of the user's cookies file, removed when the
// run is over.
class RunAccess {
 public:
  static Result<RunAccess> prepare(const storage::YtdlpSettings& settings);

  RunAccess(RunAccess&& other) noexcept;
  RunAccess& operator=(RunAccess&&) = delete;
  ~RunAccess();

  const std::vector<std::string>& arguments() const { return arguments_; }
  const Redactor& redactor() const { return redactor_; }
  const std::filesystem::path& cookies_copy() const { return cookies_copy_; }

 private:
  RunAccess() = default;

  std::vector<std::string> arguments_;
  Redactor redactor_;
  std::filesystem::path cookies_copy_;
};

}  // namespace vidlark::downloader

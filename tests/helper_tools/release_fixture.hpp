#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "platform/profile.hpp"
#include "support/https_server.hpp"

namespace vidlark::testing {

struct ArchiveEntry {
  std::string name;
  std::string content;
  bool folder = false;
};

// Archives made with libarchive's writer, entries in the order given.
std::string build_zip(const std::vector<ArchiveEntry>& entries);
std::string build_tar_xz(const std::vector<ArchiveEntry>& entries);

struct Reply {
  int status = 200;
  std::string body;
  std::string redirect_to;        // answers 302 with this Location when set
  bool hang_up_half_way = false;  // announces the whole length, sends half, closes
  std::function<void()> before;   // runs in the server thread before answering
  std::function<void(httplib::Response&)> respond;  // answers instead of the members above
};

inline Reply with_body(std::string body, int status = 200) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// The three release locations on one local HTTPS server. Replies can be changed at any
// time; every request is recorded in order.
class ReleaseServer {
 public:
  ReleaseServer();

  std::string origin() const { return server_.origin(); }
  Config config() const;

  void reply(const std::string& path, Reply reply);
  std::vector<std::string> requests() const;
  int count(const std::string& path) const { return server_.requests(path); }
  std::string last_header(const std::string& path, const std::string& name) const {
    return server_.last_header(path, name);
  }

  // Publishes a complete release of the three tools for `profile`.
  void publish(const platform::ToolProfile& profile, const std::string& ytdlp,
               const std::string& qjs, const std::string& ffmpeg);

  static std::string ytdlp_path(const platform::ToolProfile& profile);
  static std::string latest_path() { return "/quickjs/binary_releases/LATEST.json"; }
  static std::string quickjs_path(const platform::ToolProfile& profile, const std::string& version);
  static std::string ffmpeg_api_path() { return "/repos/builder/FFmpeg-Builds/releases/latest"; }
  static std::string ffmpeg_asset_name(const platform::ToolProfile& profile);
  static std::string ffmpeg_archive_path(const platform::ToolProfile& profile) {
    return "/dl/" + ffmpeg_asset_name(profile);
  }

 private:
  TestServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requests_;
};

// Contents standing in for the tools where they are fetched and kept but never run; a test
// that runs an installed tool publishes the stand-in program (support/temp_profile.hpp).
inline const std::string kFakeYtdlp = "#!/bin/sh\necho 2099.01.01\n";
inline const std::string kFakeQjs = "#!/bin/sh\necho qjs\n";
inline const std::string kFakeFfmpeg =
    "#!/bin/sh\necho 'ffmpeg version 9.9-test Copyright (c) the authors'\n";

}  // namespace vidlark::testing

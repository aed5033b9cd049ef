#pragma once

#include <httplib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vidlark::testing {

// A local server on 127.0.0.1 with a free port. The TLS variant presents a certificate made
// for this server alone (for 127.0.0.1); trust it through `ca_file()`. Add routes through
// `routes()` before `start()`; every request is counted by path.
class TestServer {
 public:
  enum class Scheme { Http, Https };
  explicit TestServer(Scheme scheme = Scheme::Https);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& routes() { return *server_; }
  void start();
  void stop();

  std::string origin() const;  // "https://127.0.0.1:PORT"
  const std::filesystem::path& ca_file() const { return ca_file_; }
  int requests(const std::string& path) const;
  int total_requests() const;
  // Value of a header in the last request for `path`, "" when absent.
  std::string last_header(const std::string& path, const std::string& name) const;

 private:
  Scheme scheme_;
  std::filesystem::path folder_;
  std::filesystem::path ca_file_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, int> counts_;
  std::map<std::string, httplib::Headers> last_headers_;
};

}  // namespace vidlark::testing

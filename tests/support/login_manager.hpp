#pragma once

// A stand-in for the login manager on a private bus of the test's own, so that no test ever
// reaches the system's: it records Inhibit, Suspend and PowerOff and carries none of them out.

#include <gio/gio.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidlark::testing {

class StandInLoginManager {
 public:
  struct Call {
    std::string method;
    std::vector<std::string> args;  // strings as they came, booleans as "true" / "false"
    bool operator==(const Call&) const = default;
  };

  StandInLoginManager();  // starts the bus and serves on it; fails the test if it cannot
  ~StandInLoginManager();
  StandInLoginManager(const StandInLoginManager&) = delete;
  StandInLoginManager& operator=(const StandInLoginManager&) = delete;

  const std::string& address() const { return address_; }
  std::vector<Call> calls() const;
  // Whether the client still holds the n-th inhibitor it was handed (its descriptor open).
  bool inhibitor_held(size_t n) const;
  // From now on `method` answers this D-Bus error.
  void refuse(const std::string& method, const std::string& error_name, const std::string& message);

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self);
  void serve(std::promise<bool>& ready);
  void answer(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);

  GSubprocess* daemon_ = nullptr;
  std::string address_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<int> inhibitor_ends_;  // our ends of the pipes handed out
  std::map<std::string, std::pair<std::string, std::string>> refusals_;
  std::thread thread_;
};

}  // namespace vidlark::testing

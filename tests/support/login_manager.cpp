#include "support/login_manager.hpp"

#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace vidlark::testing {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="h" direction="out"/>
    </method>
    <method name="Suspend"><arg type="b" direction="in"/></method>
    <method name="PowerOff"><arg type="b" direction="in"/></method>
  </interface>
</node>)";

std::vector<std::string> arguments_of(GVariant* parameters) {
  std::vector<std::string> args;
  for (gsize i = 0; i < g_variant_n_children(parameters); ++i) {
    GVariant* child = g_variant_get_child_value(parameters, i);
    if (g_variant_is_of_type(child, G_VARIANT_TYPE_BOOLEAN))
      args.emplace_back(g_variant_get_boolean(child) ? "true" : "false");
    else if (g_variant_is_of_type(child, G_VARIANT_TYPE_STRING))
      args.emplace_back(g_variant_get_string(child, nullptr));
    g_variant_unref(child);
  }
  return args;
}

}  // namespace

StandInLoginManager::StandInLoginManager() {
  GError* error = nullptr;
  daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session",
                             "--nofork", "--print-address", nullptr);
  if (!daemon_) {
    ADD_FAILURE() << "dbus-daemon does not start: " << error->message;
    g_error_free(error);
    return;
  }
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
  gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, &error);
  g_object_unref(out);
  if (!line) {
    ADD_FAILURE() << "dbus-daemon printed no address";
    g_clear_error(&error);
    return;
  }
  address_ = line;
  g_free(line);
  std::promise<bool> ready;
  auto served = ready.get_future();
  thread_ = std::thread([this, &ready] { serve(ready); });
  EXPECT_TRUE(served.get()) << "the stand-in login manager does not serve on " << address_;
}

StandInLoginManager::~StandInLoginManager() {
  if (thread_.joinable()) {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
  }
  for (int fd : inhibitor_ends_) ::close(fd);
  if (daemon_) {
    g_subprocess_force_exit(daemon_);
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_object_unref(daemon_);
  }
}

// The connection and its object live on this thread's own main context, which answers
// the calls while the test's thread waits for them.
void StandInLoginManager::serve(std::promise<bool>& ready) {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  GError* error = nullptr;
  connection_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  bool serving = false;
  if (connection_) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &StandInLoginManager::on_call, nullptr, nullptr, {}};
    serving = g_dbus_connection_register_object(connection_, "/org/freedesktop/login1",
                                                node->interfaces[0], &vtable, this, nullptr,
                                                nullptr) != 0;
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    serving = serving && owned;
    if (owned) g_variant_unref(owned);
  }
  g_clear_error(&error);
  ready.set_value(serving);
  if (serving) g_main_loop_run(loop_);
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void StandInLoginManager::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<StandInLoginManager*>(self)->answer(method, parameters, invocation);
}

void StandInLoginManager::answer(const gchar* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation) {
  std::unique_lock lock(mutex_);
  calls_.push_back({method, arguments_of(parameters)});
  if (auto refused = refusals_.find(method); refused != refusals_.end()) {
    const auto [name, message] = refused->second;
    lock.unlock();
    g_dbus_method_invocation_return_dbus_error(invocation, name.c_str(), message.c_str());
    return;
  }
  if (std::string(method) != "Inhibit") {
    lock.unlock();
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  int ends[2];
  if (::pipe(ends) != 0) {
    lock.unlock();
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "no pipe");
    return;
  }
  inhibitor_ends_.push_back(ends[0]);
  lock.unlock();
  GUnixFDList* handed = g_unix_fd_list_new();
  const gint index = g_unix_fd_list_append(handed, ends[1], nullptr);  // a copy goes out
  ::close(ends[1]);
  g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index),
                                                          handed);
  g_object_unref(handed);
}

std::vector<StandInLoginManager::Call> StandInLoginManager::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// The read end sees the pipe hang up once every copy of the other end is closed.
bool StandInLoginManager::inhibitor_held(size_t n) const {
  std::lock_guard lock(mutex_);
  if (n >= inhibitor_ends_.size()) return false;
  pollfd end{inhibitor_ends_[n], POLLIN, 0};
  return ::poll(&end, 1, 0) == 0;
}

void StandInLoginManager::refuse(const std::string& method, const std::string& error_name,
                                 const std::string& message) {
  std::lock_guard lock(mutex_);
  refusals_[method] = {error_name, message};
}

}  // namespace vidlark::testing

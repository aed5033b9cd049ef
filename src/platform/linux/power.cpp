#include "platform/power.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <memory>

#include "config/identity.hpp"

namespace vidlark::platform {
namespace {

constexpr const char* kLoginManager = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
// A login manager that does not answer must not hold up the application's exit for long,
// which waits for the inhibitor's thread.
constexpr int kInhibitTimeoutMs = 5000;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

// The reason without D-Bus's wrapping of a remote error ("GDBus.Error:<name>: ").
std::unexpected<Error> failure(GError* error) {
  if (!error) return fail("D-Bus error");
  g_dbus_error_strip_remote_error(error);
  std::string message = error->message ? error->message : "D-Bus error";
  g_error_free(error);
  return fail(std::move(message));
}

// A connection of its own for every call: the calls are rare, and one that is closed again
// leaves nothing behind, while an inhibitor's descriptor outlives it.
Result<Connection> connect(const std::string& bus) {
  GError* error = nullptr;
  std::string address = bus;
  if (address.empty()) {
    gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!system) return failure(error);
    address = system;
    g_free(system);
  }
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) return failure(error);
  return Connection(connection);
}

// Calls a login manager method; answers its reply with the descriptors it carried.
Result<std::pair<GVariant*, GUnixFDList*>> call(const std::string& bus, const char* method,
                                                GVariant* arguments, const GVariantType* reply,
                                                int timeout_ms = -1) {
  auto connection = connect(bus);
  if (!connection) {
    g_variant_unref(g_variant_ref_sink(arguments));
    return std::unexpected(connection.error());
  }
  GError* error = nullptr;
  GUnixFDList* descriptors = nullptr;
  GVariant* result = g_dbus_connection_call_with_unix_fd_list_sync(
      connection->get(), kLoginManager, kManagerPath, kManagerInterface, method, arguments, reply,
      G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &descriptors, nullptr, &error);
  g_dbus_connection_close_sync(connection->get(), nullptr, nullptr);
  if (!result) return failure(error);
  return std::pair{result, descriptors};
}

Status power_call(const std::string& bus, const char* method) {
  // interactive = false: nothing may stop to ask for a password with no one at the screen.
  auto answered = call(bus, method, g_variant_new("(b)", FALSE), nullptr);
  if (!answered) return std::unexpected(answered.error());
  g_variant_unref(answered->first);
  if (answered->second) g_object_unref(answered->second);
  return {};
}

// While its descriptor is open the login manager delays no sleep: it refuses it.
Result<int> inhibit_sleep(const std::string& bus, const std::string& reason) {
  auto answered =
      call(bus, "Inhibit", g_variant_new("(ssss)", "sleep", kProductName, reason.c_str(), "block"),
           G_VARIANT_TYPE("(h)"), kInhibitTimeoutMs);
  if (!answered) return std::unexpected(answered.error());
  auto [result, descriptors] = *answered;
  gint32 index = -1;
  g_variant_get(result, "(h)", &index);
  g_variant_unref(result);
  if (!descriptors) return fail("the login manager answered no inhibitor");
  GError* error = nullptr;
  const int fd = g_unix_fd_list_get(descriptors, index, &error);  // a copy of our own
  g_object_unref(descriptors);
  if (fd < 0) return failure(error);
  return fd;
}

}  // namespace

Status suspend_system(const std::string& bus) {
  return power_call(bus, "Suspend");
}

Status power_off_system(const std::string& bus) {
  return power_call(bus, "PowerOff");
}

AwakeSteps system_awake_steps(const std::string& bus, const std::string& reason) {
  auto held = std::make_shared<int>(-1);
  return {
      .take = [bus, reason, held]() -> Status {
        auto fd = inhibit_sleep(bus, reason);
        if (!fd) return std::unexpected(fd.error());
        *held = *fd;
        return {};
      },
      .release =
          [held] {
            if (*held >= 0) ::close(*held);
            *held = -1;
          },
  };
}

}  // namespace vidlark::platform

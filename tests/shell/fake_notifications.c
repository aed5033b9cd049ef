/* A desktop notification server for one notification, on the session bus of a test:
 *   fake-notifications RECORD READY
 * Owns org.freedesktop.Notifications, creates READY once it does, writes the first
 * notification's summary and body to RECORD (as two lines), then activates that
 * notification as a click would and ends. */
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <stdio.h>

static const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "</interface></node>";

static const char* record_file;
static const char* ready_file;
static GMainLoop* loop;

static gboolean quit(gpointer data) {
  (void)data;
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

static void on_call(GDBusConnection* bus, const char* sender, const char* path,
                    const char* interface, const char* method, GVariant* params,
                    GDBusMethodInvocation* invocation, gpointer data) {
  (void)sender, (void)path, (void)interface, (void)data;
  if (g_str_equal(method, "Notify")) {
    const char *summary = NULL, *body = NULL;
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    char* text = g_strdup_printf("%s\n%s\n", summary, body);
    char* partial = g_strdup_printf("%s.tmp", record_file);
    g_file_set_contents(partial, text, -1, NULL);
    g_rename(partial, record_file);
    g_free(partial);
    g_free(text);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", 1u, "default"), NULL);
    g_dbus_connection_flush_sync(bus, NULL, NULL);
    g_timeout_add(500, quit, NULL);
  } else if (g_str_equal(method, "GetCapabilities")) {
    const char* capabilities[] = {"actions", "body", NULL};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (g_str_equal(method, "GetServerInformation")) {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(invocation, NULL);
  }
}

static const GDBusInterfaceVTable kVtable = {on_call, NULL, NULL, {0}};

static void on_name(GDBusConnection* bus, const char* name, gpointer data) {
  (void)name, (void)data;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, NULL);
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                    &kVtable, NULL, NULL, NULL);
  g_file_set_contents(ready_file, "", 0, NULL);
}

static void on_lost(GDBusConnection* bus, const char* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  fprintf(stderr, "fake-notifications: the name is taken\n");
  g_main_loop_quit(loop);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  record_file = argv[1];
  ready_file = argv[2];
  loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications",
                 G_BUS_NAME_OWNER_FLAGS_NONE, NULL, on_name, on_lost, NULL, NULL);
  g_timeout_add_seconds(60, quit, NULL);
  g_main_loop_run(loop);
  return 0;
}

/* A notification-area host on the session bus of a test, as a desktop's panel offers it:
 *   fake-tray-host READY [ITEM]
 * Owns org.kde.StatusNotifierWatcher, says a host is registered, creates READY once it owns
 * the name, writes the first item that registers to ITEM (its bus name and what it
 * registered, one a line), and ends when that item leaves the bus (or after 90 s). */
#include <gio/gio.h>
#include <glib/gstdio.h>

static const char* kInterface =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

static const char* ready_file;
static const char* item_file;
static GMainLoop* loop;
static char* item;

static gboolean quit(gpointer data) {
  (void)data;
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

static void item_left(GDBusConnection* bus, const char* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  g_main_loop_quit(loop);
}

static void on_call(GDBusConnection* bus, const char* sender, const char* path,
                    const char* interface, const char* method, GVariant* params,
                    GDBusMethodInvocation* invocation, gpointer data) {
  (void)path, (void)interface, (void)data;
  if (g_str_equal(method, "RegisterStatusNotifierItem") && !item) {
    item = g_strdup(sender);
    if (item_file) {
      const char* registered = NULL;
      g_variant_get(params, "(&s)", &registered);
      char* text = g_strdup_printf("%s\n%s\n", sender, registered);
      char* partial = g_strdup_printf("%s.tmp", item_file);
      g_file_set_contents(partial, text, -1, NULL);
      g_rename(partial, item_file);
      g_free(partial);
      g_free(text);
    }
    g_bus_watch_name_on_connection(bus, sender, G_BUS_NAME_WATCHER_FLAGS_NONE, NULL, item_left,
                                   NULL, NULL);
    g_dbus_connection_emit_signal(bus, NULL, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", sender), NULL);
  }
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* on_get(GDBusConnection* bus, const char* sender, const char* path,
                        const char* interface, const char* property, GError** error,
                        gpointer data) {
  (void)bus, (void)sender, (void)path, (void)interface, (void)error, (void)data;
  if (g_str_equal(property, "IsStatusNotifierHostRegistered")) return g_variant_new_boolean(TRUE);
  if (g_str_equal(property, "ProtocolVersion")) return g_variant_new_int32(0);
  const char* items[] = {item, NULL};
  return g_variant_new_strv(items, item ? 1 : 0);
}

static void on_bus(GDBusConnection* bus, const char* name, gpointer data) {
  (void)name, (void)data;
  static const GDBusInterfaceVTable vtable = {on_call, on_get, NULL, {0}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, NULL);
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                    NULL, NULL, NULL);
  g_dbus_node_info_unref(info);
}

static void on_name(GDBusConnection* bus, const char* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  g_file_set_contents(ready_file, "", 0, NULL);
}

static void on_lost(GDBusConnection* bus, const char* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  g_main_loop_quit(loop);
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  ready_file = argv[1];
  item_file = argc == 3 ? argv[2] : NULL;
  loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, on_lost, NULL, NULL);
  g_timeout_add_seconds(90, quit, NULL);
  g_main_loop_run(loop);
  return 0;
}

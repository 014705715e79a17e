/* A stand-in for the desktop's file manager on the test session's bus: it owns
 * org.freedesktop.FileManager1, prints "ready" once it does, and prints each
 * ShowItems call as one line: the URIs separated by blanks. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

/* `as` is the list of URIs and the second argument a plain string; the format in on_call must
   match this signature. */
static const char kInterface[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "</method></interface></node>";

static void on_call(GDBusConnection* bus, const char* sender, const char* path,
                    const char* interface, const char* method, GVariant* args,
                    GDBusMethodInvocation* invocation, gpointer data) {
  (void)bus, (void)sender, (void)path, (void)interface, (void)data;
  /* Other methods are answered with an error too, since a caller left without a reply would wait
     for its timeout. */
  if (g_strcmp0(method, "ShowItems") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  g_autoptr(GVariantIter) uris = NULL;
  const char* startup = NULL;
  /* "&s" borrows the strings from `args`, so they are not freed; the iterator is a new object and
     is released by its autoptr. */
  g_variant_get(args, "(as&s)", &uris, &startup);
  const char* uri = NULL;
  const char* sep = "";
  while (g_variant_iter_next(uris, "&s", &uri)) {
    printf("%s%s", sep, uri);
    sep = " ";
  }
  printf("\n");
  /* On a pipe stdout is block-buffered, so without the flush the reading test would not see the
     line yet. */
  fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, NULL);
}

/* GDBus calls this before it requests the name, so the object is already registered when "ready"
   is printed. */
static void on_bus(GDBusConnection* bus, const char* name, gpointer data) {
  (void)name;
  static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
  GDBusNodeInfo* info = data;
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0],
                                    &vtable, NULL, NULL, NULL);
}

static void on_name(GDBusConnection* bus, const char* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

/* Also called when the bus cannot be reached or another process holds the name; exiting at once
   spares the test a wait for "ready". */
static void on_lost(GDBusConnection* bus, const char* name, gpointer data) {
  (void)bus, (void)data;
  fprintf(stderr, "cannot own %s\n", name);
  exit(1);
}

/* Nothing here quits the loop: the program serves calls until it is killed or on_lost exits. */
int main(void) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, on_lost, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}

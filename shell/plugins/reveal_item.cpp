/*
 * Shows a file in the file manager in two attempts: first a D-Bus call that selects the item,
 * then, if that fails, opening its parent folder. Only a failure of the second attempt, or of
 * building a URI, reaches the caller.
 */
#include "shell/plugins/reveal_item.hpp"

#include <gio/gio.h>

namespace tavro::shell::plugins {

namespace {

// Long enough for a file manager started by bus activation to answer.
constexpr int kShowItemsTimeoutMs = 10000;

std::string message_of(const GError* error) {
  return error ? error->message : "unknown error";
}

// Blocks the calling thread until a reply, an error or the timeout. Its error is dropped, since
// false simply sends the caller to the fallback.
bool show_items(const char* uri) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return false;
  // The "^as" format reads a null-terminated array, hence the closing nullptr.
  const char* uris[] = {uri, nullptr};
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &error);
  // A successful call yields a non-null reply even when the method returns no values.
  return reply != nullptr;
}

}  // namespace

Status reveal_item_in_dir(const std::string& path) {
  g_autoptr(GError) error = nullptr;
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) return make_error("cannot reveal item: " + message_of(error));
  if (show_items(uri)) return Ok{};

  // For "/home/u/a.json" this is "/home/u". `error` is still null here, as GLib requires, because
  // show_items keeps its own.
  g_autofree char* folder = g_path_get_dirname(path.c_str());
  g_autofree char* folder_uri = g_filename_to_uri(folder, nullptr, &error);
  if (!folder_uri) return make_error("cannot reveal item: " + message_of(error));
  if (g_app_info_launch_default_for_uri(folder_uri, nullptr, &error)) return Ok{};
  return make_error("cannot reveal item: " + message_of(error));
}

}  // namespace tavro::shell::plugins

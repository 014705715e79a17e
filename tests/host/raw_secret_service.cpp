#include "tests/host/raw_secret_service.hpp"

#include <stdexcept>

#include <gio/gio.h>

namespace tavro::test {

namespace {

constexpr const char* kBus = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kService = "org.freedesktop.Secret.Service";
constexpr const char* kItem = "org.freedesktop.Secret.Item";

GDBusConnection* bus() {
  static GDBusConnection* connection = [] {
    GError* error = nullptr;
    GDBusConnection* opened = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!opened) throw std::runtime_error(error->message);
    return opened;
  }();
  return connection;
}

GVariant* call(const char* path, const char* interface, const char* method, GVariant* args,
               const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus(), kBus, path, interface, method, args,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                -1, nullptr, &error);
  if (!reply) {
    std::string text = std::string(method) + ": " + error->message;
    g_error_free(error);
    throw std::runtime_error(text);
  }
  return reply;
}

GVariant* attributes_variant(const Attributes& attributes) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
  for (const auto& [name, value] : attributes)
    g_variant_builder_add(&builder, "{ss}", name.c_str(), value.c_str());
  return g_variant_builder_end(&builder);
}

// A plain session: the test reads what is stored, not how it travelled.
std::string plain_session() {
  GVariant* reply = call(kServicePath, kService, "OpenSession",
                         g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
  const char* path = nullptr;
  GVariant* output = nullptr;
  g_variant_get(reply, "(v&o)", &output, &path);
  std::string session = path;
  g_variant_unref(output);
  g_variant_unref(reply);
  return session;
}

std::string bytes_of(GVariant* array) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(array, &size, 1);
  return std::string(static_cast<const char*>(data), size);
}

GVariant* property(const std::string& path, const char* name) {
  GVariant* reply = call(path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kItem, name), "(v)");
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

std::vector<std::string> search(const Attributes& match) {
  GVariant* reply = call(kServicePath, kService, "SearchItems",
                         g_variant_new("(@a{ss})", attributes_variant(match)), "(aoao)");
  GVariantIter* unlocked = nullptr;
  GVariantIter* locked = nullptr;
  g_variant_get(reply, "(aoao)", &unlocked, &locked);
  std::vector<std::string> paths;
  const char* path = nullptr;
  while (g_variant_iter_next(unlocked, "&o", &path)) paths.emplace_back(path);
  while (g_variant_iter_next(locked, "&o", &path)) paths.emplace_back(path);
  g_variant_iter_free(unlocked);
  g_variant_iter_free(locked);
  g_variant_unref(reply);
  return paths;
}

}  // namespace

std::vector<RawItem> find_raw_items(const Attributes& match) {
  std::vector<RawItem> items;
  std::string session = plain_session();
  for (const std::string& path : search(match)) {
    RawItem item;
    item.path = path;

    GVariant* label = property(path, "Label");
    item.label = g_variant_get_string(label, nullptr);
    g_variant_unref(label);

    GVariant* attributes = property(path, "Attributes");
    GVariantIter iter;
    g_variant_iter_init(&iter, attributes);
    const char* name = nullptr;
    const char* value = nullptr;
    while (g_variant_iter_next(&iter, "{&s&s}", &name, &value)) item.attributes[name] = value;
    g_variant_unref(attributes);

    GVariant* reply =
        call(path.c_str(), kItem, "GetSecret", g_variant_new("(o)", session.c_str()), "((oayays))");
    GVariant* parameters = nullptr;
    GVariant* secret = nullptr;
    const char* content_type = nullptr;
    const char* session_path = nullptr;
    g_variant_get(reply, "((&o@ay@ay&s))", &session_path, &parameters, &secret, &content_type);
    item.secret = bytes_of(secret);
    item.content_type = content_type;
    g_variant_unref(parameters);
    g_variant_unref(secret);
    g_variant_unref(reply);
    items.push_back(std::move(item));
  }
  return items;
}

std::string default_collection_path() {
  GVariant* reply =
      call(kServicePath, kService, "ReadAlias", g_variant_new("(s)", "default"), "(o)");
  const char* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  std::string collection = path;
  g_variant_unref(reply);
  return collection;
}

std::string create_raw_item(const Attributes& attributes, const std::string& label,
                            const std::string& secret, const std::string& content_type) {
  std::string session = plain_session();
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label",
                        g_variant_new_string(label.c_str()));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                        attributes_variant(attributes));
  GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1);
  GVariant* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
  GVariant* args = g_variant_new("(a{sv}(o@ay@ays)b)", &properties, session.c_str(), parameters,
                                 value, content_type.c_str(), FALSE);
  std::string collection = default_collection_path();
  GVariant* reply =
      call(collection.c_str(), "org.freedesktop.Secret.Collection", "CreateItem", args, "(oo)");
  const char* item = nullptr;
  const char* prompt = nullptr;
  g_variant_get(reply, "(&o&o)", &item, &prompt);
  std::string path = item;
  g_variant_unref(reply);
  return path;
}

std::vector<std::string> find_raw_item_paths(const Attributes& match) {
  return search(match);
}

void lock_collection(const std::string& path) {
  const char* objects[] = {path.c_str()};
  g_variant_unref(call(kServicePath, kService, "Lock",
                       g_variant_new("(@ao)", g_variant_new_objv(objects, 1)), "(aoo)"));
}

void delete_raw_items(const Attributes& match) {
  for (const std::string& path : search(match))
    g_variant_unref(call(path.c_str(), kItem, "Delete", nullptr, "(o)"));
}

}  // namespace tavro::test

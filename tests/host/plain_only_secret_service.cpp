#include "tests/host/plain_only_secret_service.hpp"

#include <stdexcept>

namespace tavro::test {

namespace {

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" name="algorithm" direction="in"/>
      <arg type="v" name="input" direction="in"/>
      <arg type="v" name="output" direction="out"/>
      <arg type="o" name="result" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" name="attributes" direction="in"/>
      <arg type="ao" name="unlocked" direction="out"/>
      <arg type="ao" name="locked" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg type="s" name="name" direction="in"/>
      <arg type="o" name="collection" direction="out"/>
    </method>
  </interface>
</node>)";

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* service = static_cast<PlainOnlySecretService*>(self);
  std::string name = method;
  std::string sender = g_dbus_method_invocation_get_sender(invocation);
  if (name == "OpenSession") {
    const gchar* algorithm = nullptr;
    g_variant_get_child(parameters, 0, "&s", &algorithm);
    service->record(name + "(" + algorithm + ")", sender);
    if (std::string_view(algorithm) != "plain") {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.NotSupported", "only plain sessions here");
      return;
    }
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/plain"));
    return;
  }
  service->record(name, sender);
  g_dbus_method_invocation_return_dbus_error(
      invocation, "org.freedesktop.Secret.Error.NoSuchObject", "nothing here");
}

const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};

}  // namespace

PlainOnlySecretService::PlainOnlySecretService(const std::string& bus_address) {
  std::promise<void> ready;
  auto served = ready.get_future();
  m_thread = std::thread(&PlainOnlySecretService::serve, this, bus_address, std::move(ready));
  served.get();

  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) throw std::runtime_error(error->message);
  g_variant_unref(reply);
}

PlainOnlySecretService::~PlainOnlySecretService() {
  // Queued on the loop's own context, so it cannot be lost before the loop runs.
  g_main_context_invoke(
      m_context,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      m_loop);
  m_thread.join();
}

void PlainOnlySecretService::serve(std::string address, std::promise<void> ready) {
  m_context = g_main_context_new();
  g_main_context_push_thread_default(m_context);
  m_loop = g_main_loop_new(m_context, FALSE);

  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  m_connection =
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  guint id =
      g_dbus_connection_register_object(m_connection, "/org/freedesktop/secrets",
                                        node->interfaces[0], &kVTable, this, nullptr, nullptr);
  ready.set_value();
  g_main_loop_run(m_loop);

  g_dbus_connection_unregister_object(m_connection, id);
  g_dbus_node_info_unref(node);
  g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
  g_object_unref(m_connection);
  g_main_loop_unref(m_loop);
  g_main_context_pop_thread_default(m_context);
  g_main_context_unref(m_context);
}

std::vector<std::string> PlainOnlySecretService::calls() {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

std::vector<std::string> PlainOnlySecretService::senders() {
  std::lock_guard lock(m_mutex);
  return m_senders;
}

bool PlainOnlySecretService::is_connected(const std::string& unique_name) {
  GVariant* reply = g_dbus_connection_call_sync(
      m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", unique_name.c_str()), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

void PlainOnlySecretService::record(std::string call, std::string sender) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(std::move(call));
  m_senders.push_back(std::move(sender));
}

}  // namespace tavro::test

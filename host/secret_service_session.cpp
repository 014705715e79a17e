// The session's object path is only offered by libsecret's unstable API.
#define SECRET_API_SUBJECT_TO_CHANGE 1

#include "host/secret_service_session.hpp"

#include <string_view>

#include "host/private_secret_service.hpp"
#include "host/secret_store_errors.hpp"

namespace tavro::host {

namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";

Result<GDBusConnection*> connect_session_bus() {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return platform_failure("No DBus session or Secret Service provider found");

  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
  if (!connection) return platform_failure("No DBus session or Secret Service provider found");
  return connection;
}

}  // namespace

SecretServiceSession::~SecretServiceSession() {
  if (m_service) {
    // libsecret forgets the session without telling the service; close it so
    // the service drops its keys now.
    if (const gchar* session = secret_service_get_session_dbus_path(m_service)) {
      g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
          m_connection, kBusName, session, "org.freedesktop.Secret.Session", "Close", nullptr,
          nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
    }
    g_object_unref(m_service);
  }
  g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
  g_object_unref(m_connection);
}

Result<std::unique_ptr<SecretServiceSession>> open_secret_service() {
  GDBusConnection* connected = TRY(connect_session_bus());

  g_autoptr(GError) error = nullptr;
  auto* service = static_cast<SecretService*>(g_initable_new(
      private_secret_service_get_type(), nullptr, &error, "flags", SECRET_SERVICE_OPEN_SESSION,
      "g-flags", G_DBUS_PROXY_FLAGS_NONE, "g-name", kBusName, "g-connection", connected,
      "g-object-path", kServicePath, "g-interface-name", kServiceInterface, nullptr));
  auto opened = std::make_unique<SecretServiceSession>(connected, service);
  if (!service) return secret_service_error(error);

  // libsecret quietly falls back to a plain session when the service refuses
  // the encrypted one; a secret must not cross the bus that way.
  const gchar* algorithm = secret_service_get_session_algorithms(service);
  if (!algorithm || std::string_view(algorithm) != kEncryptedSessionAlgorithm)
    return platform_failure(
        "Crypto error: the Secret Service refused an encrypted transfer session");
  return opened;
}

}  // namespace tavro::host

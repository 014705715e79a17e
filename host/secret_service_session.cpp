// The session's object path is only offered by libsecret's unstable API.
#define SECRET_API_SUBJECT_TO_CHANGE 1

#include "host/secret_service_session.hpp"

#include <string_view>

#include <gio/gio.h>

#include "host/secret_store_errors.hpp"

namespace tavro::host {

SecretServiceSession::~SecretServiceSession() {
  // libsecret forgets the session without telling the service; close it so the
  // service drops its keys now rather than when the process ends.
  if (const gchar* session = secret_service_get_session_dbus_path(m_service)) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(m_service)),
        g_dbus_proxy_get_name(G_DBUS_PROXY(m_service)), session, "org.freedesktop.Secret.Session",
        "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
  }
  g_object_unref(m_service);
}

Result<std::unique_ptr<SecretServiceSession>> open_secret_service() {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return platform_failure("No DBus session or Secret Service provider found");

  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return secret_service_error(error);
  auto opened = std::make_unique<SecretServiceSession>(service);

  // libsecret quietly falls back to a plain session when the service refuses
  // the encrypted one; a secret must not cross the bus that way.
  const gchar* algorithm = secret_service_get_session_algorithms(service);
  if (!algorithm || std::string_view(algorithm) != kEncryptedSessionAlgorithm)
    return platform_failure(
        "Crypto error: the Secret Service refused an encrypted transfer session");
  return opened;
}

}  // namespace tavro::host

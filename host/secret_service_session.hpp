#pragma once

// A connection of our own to the session bus with an encrypted transfer session
// to the Secret Service on it. Each secret-store operation opens one and the
// destructor closes the session and then the connection, so nothing is shared
// between operations (nor with libsecret's process-wide default service).

#include <memory>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "common/result.hpp"

namespace tavro::host {

inline constexpr const char* kEncryptedSessionAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

class SecretServiceSession {
 public:
  // Takes over both references.
  SecretServiceSession(GDBusConnection* connection, SecretService* service)
      : m_connection(connection), m_service(service) {}
  ~SecretServiceSession();
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  SecretService* service() const { return m_service; }

 private:
  GDBusConnection* m_connection;
  SecretService* m_service;
};

// Fails rather than fall back to a plain session: a secret never crosses the bus
// unencrypted.
Result<std::unique_ptr<SecretServiceSession>> open_secret_service();

}  // namespace tavro::host

#pragma once

// An encrypted transfer session with the Secret Service. Each secret-store
// operation opens its own, with a proxy of its own (never libsecret's cached
// default service), and the destructor closes the session again.
//
// libsecret puts every SecretService proxy on the process's shared session-bus
// connection (its constructor forces the bus type), so the connection itself is
// shared; the session and everything on it are not.

#include <memory>

#include <libsecret/secret.h>

#include "common/result.hpp"

namespace tavro::host {

inline constexpr const char* kEncryptedSessionAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

class SecretServiceSession {
 public:
  explicit SecretServiceSession(SecretService* service) : m_service(service) {}
  ~SecretServiceSession();
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  SecretService* service() const { return m_service; }

 private:
  SecretService* m_service;
};

// Fails rather than fall back to a plain session: a secret never crosses the bus
// unencrypted.
Result<std::unique_ptr<SecretServiceSession>> open_secret_service();

}  // namespace tavro::host

#pragma once

// A gnome-keyring of the test's own on a given bus, with a fresh login keyring
// unlocked by a known password. No prompter can be started on a PrivateBus, so
// every unlock prompt it shows fails at once.

#include <sys/types.h>

#include <string>

namespace tavro::test {

class PrivateKeyring {
 public:
  explicit PrivateKeyring(const std::string& bus_address);
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

 private:
  std::string m_home;
  pid_t m_pid = -1;
};

}  // namespace tavro::test

#pragma once

// A session bus of the test's own, without a Secret Service: a dbus-daemon that
// knows no activatable services, so nothing can start gnome-keyring on it.

#include <sys/types.h>

#include <string>

namespace tavro::test {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return m_address; }

 private:
  std::string m_dir;
  std::string m_address;
  pid_t m_pid = -1;
};

}  // namespace tavro::test

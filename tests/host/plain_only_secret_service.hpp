#pragma once

// A stand-in Secret Service on the given bus that refuses every transfer
// session but a plain one, and records which methods were called on it.

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace tavro::test {

class PlainOnlySecretService {
 public:
  explicit PlainOnlySecretService(const std::string& bus_address);
  ~PlainOnlySecretService();

  // "Method(first string argument)" for each call, in order.
  std::vector<std::string> calls();
  // The unique bus name each call came from, in the same order.
  std::vector<std::string> senders();
  // Whether a unique name is still connected to the bus.
  bool is_connected(const std::string& unique_name);

  void record(std::string call, std::string sender);

 private:
  void serve(std::string address, std::promise<void> ready);

  std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::vector<std::string> m_senders;
  GMainContext* m_context = nullptr;
  GMainLoop* m_loop = nullptr;
  GDBusConnection* m_connection = nullptr;
  std::thread m_thread;
};

}  // namespace tavro::test

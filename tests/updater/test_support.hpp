#pragma once

// What the updater's tests share: a temporary folder, real minisign keys and
// signatures made with the minisign tool, the loopback update server and a fake
// of the application's services.

#include <sys/types.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_services.hpp"
#include "shell/plugin.hpp"
#include "shell/plugins/updater/minisign.hpp"
#include "shell/runtime.hpp"

namespace tavro::updater_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string base64(const std::string& bytes);
std::vector<std::string> files_in(const std::string& dir);

struct KeyPair {
  std::string public_path;
  std::string secret_path;
  std::string public_text;  // the two-line key text
  std::string pubkey_setting() const { return base64(public_text); }
};

// A new key pair without a password, made by the minisign tool.
KeyPair make_key_pair(const TempDir& dir, const std::string& name);
// Signs `file` and answers the text of the signature file.
std::string sign_file(const KeyPair& key, const std::string& file, shell::plugins::SignedForm form,
                      const std::string& trusted_comment);

// The update server of fixtures/update_server.py, stopped with its process.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string root);
  // Speaks HTTPS with this certificate and key.
  LoopbackServer(std::string root, const std::string& cert, const std::string& key);
  ~LoopbackServer();
  std::string url(const std::string& path) const;
  // The requests so far, each {"path": ..., "headers": {...}}.
  std::vector<nlohmann::json> requests() const;

 private:
  void start(std::vector<std::string> args);
  std::string m_root;
  pid_t m_pid = -1;
  int m_port = 0;
  bool m_tls = false;
};

// A self-signed certificate for 127.0.0.1, made by the openssl tool.
struct Certificate {
  std::string cert_path;
  std::string key_path;
};
Certificate make_self_signed_certificate(const TempDir& dir);

// A loopback port on which nothing listens.
int unused_port();

struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
};

// Queues what is posted to the main loop; `run_main` runs it in order, as the
// event loop would, and answers the events emitted so far.
class FakeApp final : public shell::AppServices {
 public:
  void post_to_main(std::function<void()> task) override;
  void show_window(std::string_view) override {}
  void emit_all(std::string_view event, const nlohmann::ordered_json& payload) override;
  shell::Runtime& runtime() override { return m_runtime; }
  std::vector<EmittedEvent> run_main();

 private:
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_tasks;
  std::vector<EmittedEvent> m_events;
  shell::Runtime m_runtime{2};
};

struct Answer {
  bool ok = false;
  std::string payload;  // JSON text of the result, or the error text
  nlohmann::json value() const { return nlohmann::json::parse(payload); }
};

// Runs the command on a worker thread of the runtime and waits for its answer.
Answer call(shell::Plugin& plugin, FakeApp& app, const std::string& command,
            const nlohmann::json& args);

}  // namespace tavro::updater_test

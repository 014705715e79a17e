/*
 * Runs real tools and a real server for the updater's tests, and stands in for the application's
 * main loop. Keys, signatures and certificates come from child processes that are waited for, so
 * their files are complete when a helper returns. The loopback server is a longer-lived child that
 * tells its port through a pipe and its requests through a log file in the served folder. Commands
 * run on a worker thread, while the tasks they post wait in a queue until the test runs them.
 */
#include "tests/updater/test_support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include <glib.h>

extern char** environ;

namespace tavro::updater_test {

namespace {

// Waits for the tool to end and throws unless it exits with 0, a death by signal included. Its
// input and output go to /dev/null, so it cannot wait for an answer typed by a person.
void run_tool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers refer to the strings of `argv`, which must stay unchanged until the spawn call
  // has returned.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavro-updater-test-XXXXXX");
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place and needs a writable, null-terminated buffer.
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary folder");
  m_path = name.data();
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string base64(const std::string& bytes) {
  // g_autofree releases the text after the return value has been copied from it.
  g_autofree char* text =
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  return text;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // The directory iterator gives no fixed order; sorted names can be compared with a plain list.
  std::sort(names.begin(), names.end());
  return names;
}

KeyPair make_key_pair(const TempDir& dir, const std::string& name) {
  KeyPair key{dir / (name + ".pub"), dir / (name + ".key"), {}};
  run_tool({"minisign", "-G", "-W", "-f", "-p", key.public_path, "-s", key.secret_path});
  // Readable only now, since the tool has just written the file.
  key.public_text = read_file(key.public_path);
  return key;
}

std::string sign_file(const KeyPair& key, const std::string& file, shell::plugins::SignedForm form,
                      const std::string& trusted_comment) {
  std::string sig = file + ".minisig";
  std::vector<std::string> argv{"minisign", "-S", "-s", key.secret_path, "-m", file,
                                "-x",       sig,  "-t", trusted_comment};
  // Any other form takes the tool's default.
  if (form == shell::plugins::SignedForm::Legacy) argv.push_back("-l");
  run_tool(argv);
  return read_file(sig);
}

LoopbackServer::LoopbackServer(std::string root) : m_root(std::move(root)) {
  start({});
}

LoopbackServer::LoopbackServer(std::string root, const std::string& cert, const std::string& key)
    : m_root(std::move(root)), m_tls(true) {
  start({"--tls", cert, key});
}

// Both constructors end here. It returns once the port is known, so `url` can be used right after
// construction.
void LoopbackServer::start(std::vector<std::string> extra) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> argv{"python3", TAVRO_UPDATE_SERVER_SCRIPT, m_root};
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int rc = posix_spawnp(&m_pid, "python3", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of the write end closed, a script that exits without printing gives end
  // of file instead of a read that blocks forever.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start the update server");
  }
  // Blocks until the script has printed a number.
  FILE* lines = fdopen(out[0], "r");
  if (!lines || fscanf(lines, "%d", &m_port) != 1 || m_port <= 0) {
    if (lines) fclose(lines);
    // A constructor that throws gets no destructor call, so the child must be stopped and reaped
    // here.
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    throw std::runtime_error("the update server did not tell its port");
  }
  fclose(lines);
}

LoopbackServer::~LoopbackServer() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

std::string LoopbackServer::url(const std::string& path) const {
  return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

// Reads the whole log again at each call. If there is no log file yet, the list is empty.
std::vector<nlohmann::json> LoopbackServer::requests() const {
  std::vector<nlohmann::json> list;
  std::ifstream in(m_root + "/requests.log");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) list.push_back(nlohmann::json::parse(line));
  return list;
}

Certificate make_self_signed_certificate(const TempDir& dir) {
  Certificate c{dir / "server.crt", dir / "server.key"};
  run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1", "-keyout", c.key_path, "-out", c.cert_path});
  return c;
}

int unused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `addr` is still 0, which lets the kernel choose a free one; getsockname then tells
  // which.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

void FakeApp::post_to_main(std::function<void()> task) {
  std::lock_guard lock(m_mutex);
  m_tasks.push_back(std::move(task));
}

// Takes no lock, unlike `post_to_main`, so events must come from the thread that calls `run_main`.
void FakeApp::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  m_events.push_back({std::string(event), payload});
}

// Also runs tasks that were posted by the tasks it runs. The events are not cleared, so a later
// call answers the earlier ones again.
std::vector<EmittedEvent> FakeApp::run_main() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(m_mutex);
      if (m_tasks.empty()) break;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    // Runs outside the lock: a task that posts another would otherwise block on the mutex its own
    // thread holds.
    task();
  }
  return m_events;
}

Answer call(shell::Plugin& plugin, FakeApp& app, const std::string& command,
            const nlohmann::json& args) {
  // Shared with the responder, so that an answer arriving after the timeout still finds its
  // promise.
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  shell::CommandRequest request{"plugin:updater|" + command, args, false,
                                shell::Responder([answer](bool ok, std::string payload) {
                                  answer->set_value({ok, std::move(payload)});
                                })};
  app.runtime().spawn([&plugin, command, request = std::move(request)]() mutable {
    plugin.handle(command, std::move(request));
  });
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    throw std::runtime_error("the updater did not answer `" + command + "`");
  return future.get();
}

}  // namespace tavro::updater_test

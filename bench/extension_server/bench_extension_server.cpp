// Throughput of the extension server on loopback, measured with wrk:
//  - GET /token with an extension Origin against nginx serving a 36-byte file
//    (open_file_cache on), interleaved over several rounds under the same
//    load, with the ratio of each round and their median;
//  - POST /extract with 2 MiB pages, in MB/s of body accepted (read, parsed,
//    token checked, event posted to the main loop and delivered there).
// Needs wrk and nginx on PATH. Uses free loopback ports, never 11420.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "extension_server/extension_server.hpp"
#include "shell/app_services.hpp"
#include "shell/runtime.hpp"

// Starts the extension server inside this process and nginx as a child, then loads both through
// wrk child processes and takes the rates from the text wrk prints. Pages posted to /extract come
// back as tasks queued on BenchApp, whose own thread runs and counts them, so main can set what
// was delivered beside what wrk saw answered. The nginx configuration, the page and the Lua script
// are written to a temporary folder before the process that reads them starts. That folder is
// removed last, after nginx has been reaped and the runtime stopped.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using tavro::extension_server::ExtensionServerState;

// The same string is the server's token, the content of nginx's static file and the Bearer value
// in post.lua. The 36 bytes named in the printed labels are fixed text and do not follow a change
// here.
const std::string kToken = "6a1f0c2e-9b7d-4e3a-8c5f-2d4b6e8a0c1f";
const std::string kOrigin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";
// Size of the whole JSON body, not of the html value alone: 2 * 1024 * 1024 bytes. It is also the
// factor that turns posts per second into MB/s.
constexpr std::size_t kPageBytes = 2'097'152;
const char* kDuration = "3s";
// Odd, so that ratios[size / 2] is the true middle: with 5 ratios, index 2 has two below and two
// above.
constexpr int kRounds = 5;

// A main loop of its own: a thread that runs what the server posts and counts
// the pages delivered.
class BenchApp : public tavro::shell::AppServices {
 public:
  BenchApp() : m_loop([this] { loop(); }) {}
  // The flag is set under the mutex so that the loop cannot miss it between testing its condition
  // and going to sleep. The join keeps the queue and the mutex alive until the thread has left
  // them.
  ~BenchApp() override {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_one();
    m_loop.join();
  }

  // May be called from several threads at once. The lock is dropped before the notify, so the
  // woken loop does not run straight into a held mutex.
  void post_to_main(std::function<void()> task) override {
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
  }
  void show_window(std::string_view) override {}
  // Expects an "html" member that holds a string; get_ref throws for another type. Taking a
  // reference avoids copying a page of about 2 MiB just to measure it.
  void emit_all(std::string_view, const nlohmann::ordered_json& payload) override {
    m_bytes += payload["html"].get_ref<const std::string&>().size();
    ++m_events;
  }
  tavro::shell::Runtime& runtime() override { return m_runtime; }

  std::uint64_t events() const { return m_events; }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        // The wait ends with an empty queue only when stopping, so tasks still queued at shutdown
        // are run before the thread leaves.
        if (m_tasks.empty()) return;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      // Runs with the mutex released, so a task may itself call post_to_main, and posting threads
      // do not wait for it.
      task();
    }
  }

  tavro::shell::Runtime m_runtime;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_tasks;
  bool m_stopping = false;
  // Atomic because main reads it through events() while tasks on the loop thread may still be
  // raising it.
  std::atomic<std::uint64_t> m_events{0};
  std::atomic<std::uint64_t> m_bytes{0};
  // Declared last because members are built in this order: the thread starts using the mutex, the
  // condition and the queue at once, so they must exist before it.
  std::thread m_loop;
};

// The zeroed address carries port 0, which asks the kernel to choose a free port; getsockname then
// reads back the choice. The socket is closed again so that the server to be started can bind the
// port itself.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts_connections(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Returns the child's PID, or -1 if it could not be started. The strings in args must outlive the
// call, as argv only points into them. A negative stdout_fd leaves the child on this program's
// standard output.
pid_t spawn(const std::vector<std::string>& args, int stdout_fd) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 loses the close-on-exec flag, so the child keeps its standard output
  // while the pipe's original descriptors close at exec.
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  pid_t pid = -1;
  int rv = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rv == 0 ? pid : -1;
}

// Runs a command to its end and hands back what it printed.
std::string run(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  // The parent's write end is closed right after the spawn; otherwise the read loop below would
  // never see the end of the file. If the spawn failed, no writer is left and the result is simply
  // empty.
  pid_t pid = spawn(args, pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::string out;
  char chunk[4096];
  // The pipe is drained before waitpid, since a child that fills the pipe would block and never
  // exit.
  for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
    out.append(chunk, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return out;
}

// A count left at zero may mean that wrk printed no such line: it reports refused answers and
// socket errors just when there are some. The latency stays text because its unit varies.
struct WrkFigures {
  double requests_per_second = 0;
  long long requests = 0;
  long long not_ok = 0;
  long long socket_errors = 0;
  std::string latency;
};

// The extra options go before the URL. Numbers are passed as strings because they become
// command-line arguments unchanged.
WrkFigures wrk(const std::vector<std::string>& extra, const std::string& url,
               const std::string& threads = "4", const std::string& connections = "64") {
  std::vector<std::string> args = {"wrk", "-t", threads, "-c", connections, "-d", kDuration};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  std::string out = run(args);
  WrkFigures figures;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
    figures.requests_per_second = std::stod(m[1]);
  if (std::regex_search(out, m, std::regex(R"((\d+) requests in)")))
    figures.requests = std::stoll(m[1]);
  if (std::regex_search(out, m, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")))
    figures.not_ok = std::stoll(m[1]);
  if (std::regex_search(out, m,
                        std::regex(R"(connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
    figures.socket_errors =
        std::stoll(m[1]) + std::stoll(m[2]) + std::stoll(m[3]) + std::stoll(m[4]);
  // The first "Latency" in the output is the row of thread statistics, whose first column is the
  // mean, for example "1.25ms".
  if (std::regex_search(out, m, std::regex(R"(Latency\s+(\S+))"))) figures.latency = m[1];
  // Without a single request the figures say nothing, so wrk's own output is shown to explain why.
  if (figures.requests == 0) std::cerr << out;
  return figures;
}

// A page of ordinary markup with the escapes JSON needs, exactly kPageBytes
// long as a JSON body.
std::string page_body() {
  const std::string head = R"({"source_url":"https://example.com/article","source_title":"An )"
                           R"(article","html":")";
  const std::string tail = "\"}";
  const std::string piece =
      R"(<p class=\"lead\">Tavro turns text into atoms \u2014 caf\u00e9, na\u00efve.</p>\n)"
      R"(<ul><li><a href=\"/x?a=1&b=2\">A link</a></li><li>Item</li></ul>\n)";
  // The pieces are already escaped for JSON and are added whole, so no escape is cut in half. The
  // strict comparison leaves between 1 byte and one piece to fill, so the subtraction in the
  // padding cannot wrap below zero.
  std::string html;
  while (html.size() + piece.size() < kPageBytes - head.size() - tail.size()) html += piece;
  html.append(kPageBytes - head.size() - tail.size() - html.size(), 'x');
  return head + html + tail;
}

void print_row(const char* what, const WrkFigures& f) {
  std::printf(
      "  %-34s %10.0f req/s  (%lld requests, %lld not 2xx, %lld socket errors, "
      "mean latency %s)\n",
      what, f.requests_per_second, f.requests, f.not_ok, f.socket_errors, f.latency.c_str());
}

}  // namespace

int main() {
  // wrk drops its connections when its time is up. Writing to such a socket then gives an error
  // instead of ending this process, which hosts the server.
  std::signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/tavro-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  fs::path dir = pattern;
  unsigned threads = std::thread::hardware_concurrency();

  auto app = std::make_shared<BenchApp>();
  std::uint16_t server_port = free_port();
  tavro::extension_server::run_extension_server(ExtensionServerState{app, kToken}, server_port);

  // nginx as our own child, in the foreground, stopped by its PID at the end.
  std::uint16_t nginx_port = free_port();
  fs::create_directories(dir / "www");
  fs::create_directories(dir / "logs");
  // Named "token" without an extension so that both servers are asked for the same path, /token.
  std::ofstream(dir / "www" / "token") << kToken;
  // "daemon off" keeps the spawned PID that of the nginx master, which the kill at the end relies
  // on. The high keepalive_requests stops nginx from closing connections in mid-run, and the
  // temporary paths keep its files inside dir.
  std::ofstream(dir / "nginx.conf")
      << "daemon off;\nmaster_process on;\nuser root;\nworker_processes " << threads << ";\n"
      << "pid " << (dir / "nginx.pid").string() << ";\n"
      << "error_log " << (dir / "logs" / "error.log").string() << ";\n"
      << "events { worker_connections 4096; }\n"
      << "http {\n  access_log off;\n  keepalive_requests 1000000;\n"
      << "  open_file_cache max=64 inactive=60s;\n  open_file_cache_valid 60s;\n"
      << "  client_body_temp_path " << (dir / "body").string() << ";\n"
      << "  proxy_temp_path " << (dir / "proxy").string() << ";\n"
      << "  fastcgi_temp_path " << (dir / "fastcgi").string() << ";\n"
      << "  uwsgi_temp_path " << (dir / "uwsgi").string() << ";\n"
      << "  scgi_temp_path " << (dir / "scgi").string() << ";\n"
      << "  server {\n    listen 127.0.0.1:" << nginx_port << ";\n"
      << "    location / { root " << (dir / "www").string() << "; }\n  }\n}\n";
  pid_t nginx = spawn({"nginx", "-p", dir.string(), "-c", (dir / "nginx.conf").string(), "-e",
                       (dir / "logs" / "error.log").string()},
                      -1);
  // Waits at most 100 * 50 ms = 5 s for nginx to listen, and not at all if the spawn failed.
  for (int i = 0; i < 100 && nginx > 0 && !accepts_connections(nginx_port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  std::ofstream(dir / "page.json", std::ios::binary) << page_body();
  // The script reads the page once when wrk loads it, so the posts send it from memory.
  std::ofstream(dir / "post.lua") << "wrk.method = \"POST\"\n"
                                  << "wrk.headers[\"Content-Type\"] = \"application/json\"\n"
                                  << "wrk.headers[\"Authorization\"] = \"Bearer " << kToken
                                  << "\"\n"
                                  << "local f = io.open(\"" << (dir / "page.json").string()
                                  << "\", \"rb\")\n"
                                  << "wrk.body = f:read(\"*a\")\nf:close()\n";

  std::printf(
      "extension server benchmark: %u worker threads, nginx %u workers, wrk -t4 -c64 "
      "-d%s each\n",
      threads, threads, kDuration);

  std::string origin = "Origin: " + kOrigin;
  std::string server = "http://127.0.0.1:" + std::to_string(server_port);
  std::string nginx_url = "http://127.0.0.1:" + std::to_string(nginx_port) + "/token";
  bool nginx_up = nginx > 0 && accepts_connections(nginx_port);
  if (!nginx_up)
    std::printf("  nginx did not start; see %s\n", (dir / "logs" / "error.log").c_str());

  std::printf("GET /token with an extension Origin (36-byte body), A B A B over %d rounds:\n",
              kRounds);
  std::vector<double> ratios;
  for (int round = 1; round <= kRounds; ++round) {
    WrkFigures token = wrk({"-H", origin}, server + "/token");
    // Without nginx the figures stay zero, and the check below then skips the ratio rather than
    // divide by zero.
    WrkFigures static_file = nginx_up ? wrk({"-H", origin}, nginx_url) : WrkFigures{};
    std::printf(" round %d\n", round);
    print_row("tavro extension server", token);
    print_row("nginx, 36-byte static file", static_file);
    if (static_file.requests_per_second > 0) {
      ratios.push_back(token.requests_per_second / static_file.requests_per_second);
      std::printf("  ratio tavro / nginx: %.2f\n", ratios.back());
    }
  }
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio tavro / nginx over %zu rounds: %.2f (goal at least 0.70)\n",
                ratios.size(), ratios[ratios.size() / 2]);
  }

  std::uint64_t events_before = app->events();
  // Posts of 2 MiB can wait long under this load; the longer timeout keeps slow answers from being
  // counted as socket errors.
  WrkFigures post =
      wrk({"-s", (dir / "post.lua").string(), "--timeout", "10s"}, server + "/extract");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the main loop catch up
  std::uint64_t delivered = app->events() - events_before;
  std::printf("POST /extract with %zu-byte pages:\n", kPageBytes);
  print_row("tavro extension server", post);
  std::printf(
      "  pages delivered to the main loop: %llu (wrk counts only answers read "
      "within its time)\n",
      static_cast<unsigned long long>(delivered));
  // Only the answered 200s count; with 64 posts at once most find the body
  // budget spent and get 503.
  auto accepted_per_second = [](const WrkFigures& f) {
    // Scales the rate by the share of good answers. With 400 req/s and 900 of 1200 requests
    // refused, 400 * 300 / 1200 = 100 pages per second, or 209.7 MB/s.
    return f.requests > 0 ? f.requests_per_second * static_cast<double>(f.requests - f.not_ok) /
                                static_cast<double>(f.requests)
                          : 0.0;
  };
  std::printf("  body accepted: %.1f MB/s (200 answers only; goal at least 100 MB/s)\n",
              accepted_per_second(post) * static_cast<double>(kPageBytes) / 1e6);
  // With one connection there is one post in flight at a time, so this shows the speed of a single
  // stream without other posts competing for the body budget.
  WrkFigures single =
      wrk({"-s", (dir / "post.lua").string(), "--timeout", "10s"}, server + "/extract", "1", "1");
  print_row("one connection (wrk -t1 -c1)", single);
  std::printf("  body accepted on one connection: %.1f MB/s\n",
              accepted_per_second(single) * static_cast<double>(kPageBytes) / 1e6);

  // Tests the PID and not nginx_up, so an nginx that started but never accepted a connection is
  // stopped and reaped too.
  if (nginx > 0) {
    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
  }
  app->runtime().stop();
  fs::remove_all(dir);
  return 0;
}

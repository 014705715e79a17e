#include "tests/extension_server/test_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

namespace tavro::extension_server::testing {

namespace {

namespace http = boost::beast::http;

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A folder for curl's files, removed when the test process ends.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-es-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::filesystem::path scratch_dir() {
  static ScratchDir dir;
  return dir.path;
}

}  // namespace

std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

Answer curl_request(Protocol protocol, std::uint16_t port, const std::string& method,
                    const std::string& path, const std::vector<std::string>& headers,
                    const std::optional<std::string>& body) {
  static std::atomic<int> serial = 0;
  auto dir = scratch_dir();
  std::string id = std::to_string(::getpid()) + "-" + std::to_string(++serial);
  auto head_file = dir / ("head-" + id), body_file = dir / ("body-" + id),
       sent_file = dir / ("sent-" + id);

  std::string command = "curl -s -S --max-time 20 ";
  command += protocol == Protocol::Http1 ? "--http1.1 " : "--http2-prior-knowledge ";
  if (method == "HEAD")
    command += "--head ";
  else
    command += "-X " + shell_quote(method) + " ";
  bool has_content_type = false;
  for (const auto& header : headers) {
    command += "-H " + shell_quote(header) + " ";
    if (lower(header).starts_with("content-type:")) has_content_type = true;
  }
  if (body) {
    std::ofstream(sent_file, std::ios::binary) << *body;
    command += "--data-binary @" + shell_quote(sent_file.string()) + " ";
    if (!has_content_type) command += "-H 'Content-Type:' ";
  }
  command += "-D " + shell_quote(head_file.string()) + " -o " + shell_quote(body_file.string());
  command += " -w '%{http_code} %{http_version}' ";
  command += shell_quote("http://127.0.0.1:" + std::to_string(port) + path);

  Answer answer;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run curl");
  char line[256] = {};
  std::string written;
  while (std::fgets(line, sizeof line, pipe)) written += line;
  ::pclose(pipe);
  std::istringstream(written) >> answer.status >> answer.protocol;

  std::istringstream head(read_file(head_file));
  for (std::string row; std::getline(head, row);) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    auto colon = row.find(':');
    if (colon == std::string::npos || row.starts_with("HTTP/")) {
      if (row.starts_with("HTTP/")) answer.headers.clear();  // a 100 Continue came first
      continue;
    }
    std::string value = row.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    answer.headers[lower(row.substr(0, colon))] = value;
  }
  answer.body = method == "HEAD" ? std::string() : read_file(body_file);
  std::filesystem::remove(head_file);
  std::filesystem::remove(body_file);
  std::filesystem::remove(sent_file);
  return answer;
}

RawConnection::RawConnection(std::uint16_t port) {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval timeout{5, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address = loopback(port);
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect");
}

RawConnection::~RawConnection() {
  close();
}

void RawConnection::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void RawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    auto n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    sent += static_cast<std::size_t>(n);
  }
}

std::optional<Answer> RawConnection::read_answer(bool head) {
  http::response_parser<http::string_body> parser;
  parser.skip(head);
  parser.body_limit(64 * 1024 * 1024);
  for (;;) {
    boost::system::error_code ec;
    // put() stops after the header, so feed it until it takes no more.
    while (!m_pending.empty() && !parser.is_done()) {
      std::size_t used = parser.put(boost::asio::buffer(m_pending.data(), m_pending.size()), ec);
      if (ec == http::error::need_more) break;
      if (ec) return std::nullopt;
      m_pending.erase(0, used);
    }
    if (parser.is_done()) break;
    char chunk[65536];
    auto n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      if (n == 0 && parser.need_eof()) {
        parser.put_eof(ec);
        if (!ec && parser.is_done()) break;
      }
      return std::nullopt;
    }
    m_pending.append(chunk, static_cast<std::size_t>(n));
  }
  auto& message = parser.get();
  Answer answer;
  answer.status = static_cast<int>(message.result_int());
  for (const auto& field : message)
    answer.headers[lower(std::string(field.name_string()))] = std::string(field.value());
  answer.body = message.body();
  answer.protocol = "1.1";
  return answer;
}

bool RawConnection::closed_by_server() {
  char chunk[4096];
  for (;;) {
    auto n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;  // a time-out means it stayed open
  }
}

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  char name[] = "/tmp/tavro-stderr-XXXXXX";
  m_file = ::mkstemp(name);
  ::unlink(name);
  m_saved = ::dup(STDERR_FILENO);
  ::dup2(m_file, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
  text();
  ::close(m_file);
}

std::string StderrCapture::text() {
  if (!m_done) {
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_done = true;
  }
  return so_far();
}

std::string StderrCapture::so_far() {
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = ::pread(m_file, chunk, sizeof chunk, static_cast<off_t>(out.size()))) > 0;)
    out.append(chunk, static_cast<std::size_t>(n));
  return out;
}

}  // namespace tavro::extension_server::testing

#include "tests/extension_server/test_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <nghttp2/nghttp2.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

namespace tavro::extension_server::testing {

namespace {

namespace http = boost::beast::http;

// Changes ASCII letters only, whatever the locale; header names are compared and stored in this
// form.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Inside single quotes the shell takes everything literally but the quote itself, so that one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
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

// A file that does not exist reads as an empty string, which covers a curl run that wrote no
// output.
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
    // mkdtemp() writes the final name over the X's, so it needs a string it may change.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-es-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~ScratchDir() {
    // The overload with an error code does not throw on a failed removal, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::filesystem::path scratch_dir() {
  // Made on first use and shared by later calls; its destructor runs at normal process exit.
  static ScratchDir dir;
  return dir.path;
}

}  // namespace

std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 asks the kernel to pick a free port; getsockname() then tells which one. The socket is
  // closed again so that the server can bind the number itself.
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
  // Numbers the scratch files, so that requests running at once on several threads do not share
  // any.
  static std::atomic<int> serial = 0;
  auto dir = scratch_dir();
  std::string id = std::to_string(::getpid()) + "-" + std::to_string(++serial);
  auto head_file = dir / ("head-" + id), body_file = dir / ("body-" + id),
       sent_file = dir / ("sent-" + id);

  // The time limit keeps a server that never answers from hanging the test; curl then reports the
  // code 000, which is read as status 0.
  std::string command = "curl -s -S --max-time 20 ";
  command += protocol == Protocol::Http1 ? "--http1.1 " : "--http2-prior-knowledge ";
  // With -X HEAD curl would still wait for the body that content-length announces; --head tells it
  // that none comes.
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
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before curl opens it.
    std::ofstream(sent_file, std::ios::binary) << *body;
    command += "--data-binary @" + shell_quote(sent_file.string()) + " ";
    // For a body curl adds a form content type of its own. A header with an empty value removes
    // it, so the server sees a request without a content type.
    if (!has_content_type) command += "-H 'Content-Type:' ";
  }
  command += "-D " + shell_quote(head_file.string()) + " -o " + shell_quote(body_file.string());
  // The body goes to a file, so this line is all that curl leaves on standard output: "200 1.1"
  // gives status 200 and protocol "1.1".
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
    // Of a repeated header the last value is kept.
    answer.headers[lower(row.substr(0, colon))] = value;
  }
  // With --head curl writes the header block to the output file as well, so that file is not a
  // body.
  answer.body = method == "HEAD" ? std::string() : read_file(body_file);
  std::filesystem::remove(head_file);
  std::filesystem::remove(body_file);
  std::filesystem::remove(sent_file);
  return answer;
}

namespace {

// The state that the nghttp2 callbacks reach through user_data. The vectors run in parallel,
// indexed by the position of the request, and index_of_stream leads from a stream id to that
// position.
struct Http2Exchange {
  std::vector<Answer> answers;
  std::map<std::int32_t, std::size_t> index_of_stream;
  std::vector<std::string> bodies;
  std::vector<std::size_t> sent;
  std::size_t closed = 0;

  // Null for a stream that belongs to none of the requests. The pointer stays valid because
  // `answers` gets its full size before the session starts.
  Answer* answer(std::int32_t stream) {
    auto found = index_of_stream.find(stream);
    return found == index_of_stream.end() ? nullptr : &answers[found->second];
  }
};

// Holds pointers, not copies: both strings must live until the request is submitted, when nghttp2
// copies them.
nghttp2_nv field(const std::string& name, const std::string& value) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(),
          value.size(), NGHTTP2_NV_FLAG_NONE};
}

}  // namespace

std::vector<Answer> http2_exchange(std::uint16_t port, const std::vector<Http2Request>& requests) {
  Http2Exchange exchange;
  exchange.answers.resize(requests.size());
  exchange.bodies.resize(requests.size());
  exchange.sent.resize(requests.size());

  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_header_callback(
      callbacks, [](nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                    std::size_t name_length, const std::uint8_t* value, std::size_t value_length,
                    std::uint8_t, void* user_data) {
        auto* answer = static_cast<Http2Exchange*>(user_data)->answer(frame->hd.stream_id);
        if (!answer) return 0;
        std::string key(reinterpret_cast<const char*>(name), name_length);
        std::string text(reinterpret_cast<const char*>(value), value_length);
        if (key == ":status")
          answer->status = std::stoi(text);
        else
          answer->headers[key] = text;
        return 0;
      });
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
      callbacks, [](nghttp2_session*, std::uint8_t, std::int32_t stream, const std::uint8_t* data,
                    std::size_t length, void* user_data) {
        if (auto* answer = static_cast<Http2Exchange*>(user_data)->answer(stream))
          answer->body.append(reinterpret_cast<const char*>(data), length);
        return 0;
      });
  nghttp2_session_callbacks_set_on_stream_close_callback(
      callbacks, [](nghttp2_session*, std::int32_t, std::uint32_t, void* user_data) {
        ++static_cast<Http2Exchange*>(user_data)->closed;
        return 0;
      });
  nghttp2_session* session = nullptr;
  nghttp2_session_client_new(&session, callbacks, &exchange);
  nghttp2_session_callbacks_del(callbacks);
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, nullptr, 0);

  const std::string scheme = "http", authority = "127.0.0.1:" + std::to_string(port);
  const std::string method_name = ":method", path_name = ":path", scheme_name = ":scheme",
                    authority_name = ":authority";
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& request = requests[i];
    std::vector<nghttp2_nv> fields = {field(method_name, request.method),
                                      field(scheme_name, scheme), field(authority_name, authority),
                                      field(path_name, request.path)};
    for (const auto& [name, value] : request.headers) fields.push_back(field(name, value));
    nghttp2_data_provider provider{};
    provider.source.ptr = reinterpret_cast<void*>(i);
    provider.read_callback = [](nghttp2_session*, std::int32_t, std::uint8_t* buffer,
                                std::size_t length, std::uint32_t* flags,
                                nghttp2_data_source* source, void* user_data) -> ssize_t {
      auto* exchange = static_cast<Http2Exchange*>(user_data);
      auto index = reinterpret_cast<std::size_t>(source->ptr);
      const std::string& body = exchange->bodies[index];
      std::size_t n = std::min(length, body.size() - exchange->sent[index]);
      std::memcpy(buffer, body.data() + exchange->sent[index], n);
      exchange->sent[index] += n;
      if (exchange->sent[index] == body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
      return static_cast<ssize_t>(n);
    };
    if (request.body) exchange.bodies[i] = *request.body;
    std::int32_t stream = nghttp2_submit_request(session, nullptr, fields.data(), fields.size(),
                                                 request.body ? &provider : nullptr, nullptr);
    exchange.index_of_stream[stream] = i;
  }

  RawConnection connection(port);
  exchange_until(session, connection, [&] { return exchange.closed == requests.size(); });
  nghttp2_session_del(session);
  for (auto& answer : exchange.answers) answer.protocol = "2";
  return exchange.answers;
}

std::string chunked(const std::string& body, std::size_t piece) {
  std::string out;
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += piece) {
    std::string part = body.substr(at, piece);
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

RawConnection::RawConnection(std::uint16_t port) {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Each read gives up after 5 seconds, so a silent server fails a test instead of hanging it.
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
  // Marks the socket as closed, so that the destructor does not close the same number again after
  // an explicit close().
  m_fd = -1;
}

void RawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error here instead of a SIGPIPE that would end the test process.
    auto n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    sent += static_cast<std::size_t>(n);
  }
}

// Bytes that arrive after the end of this answer stay in m_pending for the next call, so answers
// to pipelined requests can be read one by one. Gives nothing on malformed input, a time-out or a
// connection that closes midway.
std::optional<Answer> RawConnection::read_answer(bool head) {
  http::response_parser<http::string_body> parser;
  // The answer to a HEAD request may announce a length but has no body; without this the parser
  // would wait for one.
  parser.skip(head);
  parser.body_limit(64 * 1024 * 1024);
  for (;;) {
    boost::system::error_code ec;
    // put() stops after the header, so feed it until it takes no more.
    while (!m_pending.empty() && !parser.is_done()) {
      std::size_t used = parser.put(boost::asio::buffer(m_pending.data(), m_pending.size()), ec);
      // The pending bytes stop inside an element, so they are kept and more are read.
      if (ec == http::error::need_more) break;
      if (ec) return std::nullopt;
      m_pending.erase(0, used);
    }
    if (parser.is_done()) break;
    char chunk[65536];
    auto n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      // An answer with neither a length nor chunks ends where the connection does, so here the
      // close completes it; for other answers it means a cut-off.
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

// Makes one read and gives raw bytes, which may be part of a message or several. It does not look
// at m_pending, and an empty result stands for a close, an error and a time-out alike.
std::string RawConnection::receive_some() {
  char chunk[65536];
  auto n = ::recv(m_fd, chunk, sizeof chunk, 0);
  return n > 0 ? std::string(chunk, static_cast<std::size_t>(n)) : std::string();
}

// Drops whatever arrives before the close, so an answer sent first does not matter. A reset counts
// too, since a server that closes with unread input may cause one.
bool RawConnection::closed_by_server() {
  char chunk[4096];
  for (;;) {
    auto n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;  // a time-out means it stayed open
  }
}

StderrCapture::StderrCapture() {
  // Text buffered before the capture must go to the real stderr, not into the file.
  std::fflush(stderr);
  char name[] = "/tmp/tavro-stderr-XXXXXX";
  // The name is removed right after this, and the file lives on until its descriptor is closed.
  m_file = ::mkstemp(name);
  ::unlink(name);
  m_saved = ::dup(STDERR_FILENO);
  ::dup2(m_file, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
  // Puts the real stderr back, if that has not happened yet, before the file is closed.
  text();
  ::close(m_file);
}

// Ends the capture on the first call; later calls only read the file again. The flush must come
// before the descriptor is switched back, or buffered text would miss the file.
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
  // pread() takes its own offset and leaves the file position alone. stderr shares that position
  // while the capture runs, so a read that moved it would make later output land in the wrong
  // place.
  for (ssize_t n; (n = ::pread(m_file, chunk, sizeof chunk, static_cast<off_t>(out.size()))) > 0;)
    out.append(chunk, static_cast<std::size_t>(n));
  return out;
}

void send_pending_frames(nghttp2_session* session, RawConnection& connection) {
  std::string out;
  for (const std::uint8_t* data = nullptr;;) {
    auto n = nghttp2_session_mem_send(session, &data);
    if (n <= 0) break;
    out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
  }
  if (!out.empty()) connection.send(out);
}

bool exchange_until(nghttp2_session* session, RawConnection& connection,
                    const std::function<bool()>& done) {
  for (;;) {
    send_pending_frames(session, connection);
    if (done()) return true;
    std::string in = connection.receive_some();
    if (in.empty() || nghttp2_session_mem_recv(
                          session, reinterpret_cast<const std::uint8_t*>(in.data()), in.size()) < 0)
      return false;
  }
}

}  // namespace tavro::extension_server::testing

#pragma once

// Clients for the server under test: curl for whole requests over HTTP/1.1 or
// HTTP/2 (prior knowledge), and a raw socket for what curl will not send.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nghttp2/nghttp2.h>

namespace tavro::extension_server::testing {

enum class Protocol { Http1, Http2 };

inline const char* protocol_name(Protocol p) {
  return p == Protocol::Http1 ? "HTTP/1.1" : "HTTP/2";
}

struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string protocol;  // as curl saw it: "1.1" or "2"
};

// A loopback port that nothing listens on right now.
std::uint16_t free_port();

// One request with curl. `headers` are "Name: value" lines; a body is sent
// as-is, and without a Content-Type unless `headers` names one.
Answer curl_request(Protocol protocol, std::uint16_t port, const std::string& method,
                    const std::string& path, const std::vector<std::string>& headers,
                    const std::optional<std::string>& body);

struct Http2Request {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers = {};  // names in lower case
  std::optional<std::string> body = {};
};

// Sends all `requests` at once as streams of one HTTP/2 connection (prior
// knowledge) and hands back their answers in the same order; a stream that
// got no answer has status 0. curl cannot do this: the one installed here
// fails to reuse a prior-knowledge connection.
std::vector<Answer> http2_exchange(std::uint16_t port, const std::vector<Http2Request>& requests);

// `body` in HTTP/1.1 chunked coding, in chunks of `piece` bytes, ended.
std::string chunked(const std::string& body, std::size_t piece);

// A blocking loopback connection with a read time-out.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void send(const std::string& bytes);
  // Reads one HTTP/1.1 answer; `head` when it answers a HEAD request.
  std::optional<Answer> read_answer(bool head = false);
  // What arrives next; empty when the connection ends or the time-out passes.
  std::string receive_some();
  // True when the server closes the connection within the time-out.
  bool closed_by_server();
  void close();

 private:
  int m_fd = -1;
  std::string m_pending;  // read but not yet parsed
};

// Sends every frame the HTTP/2 session has queued, in one write.
void send_pending_frames(nghttp2_session* session, RawConnection& connection);
// Sends what the session has queued and feeds it what arrives, until `done`
// holds; false when the connection ends, its time-out passes or a frame is bad.
bool exchange_until(nghttp2_session* session, RawConnection& connection,
                    const std::function<bool()>& done);

// Collects what is written to standard error (fd 2) while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  std::string text();    // stops capturing
  std::string so_far();  // goes on capturing

 private:
  int m_saved = -1;
  int m_file = -1;
  bool m_done = false;
};

}  // namespace tavro::extension_server::testing

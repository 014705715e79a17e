// An HTTP/1.1 connection, from the sniffed first bytes to its close.
//
// Life. A connection reads a header, then (if one is announced) its body,
// hands the request to the routes, writes the answer and, with keep-alive,
// waits for the next request; one operation is pending at a time, so the
// connection needs no strand. When an answer leaves a body unread (413, 503,
// a broken body), the sending side is shut and what the client still sends
// is read and dropped for a moment, so it sees the answer instead of a reset.
//
// Limits. The connection holds a place among the server's open connections
// (ConnectionRegistry); while it is idle or reading a header, a newer
// connection may take that place when the server is full. Each step has a
// deadline: idle before a request's first byte, header from that byte to the
// header's end, body from there to the answer's end. When it passes, the
// registry's guard shuts the socket down, the pending operation fails, and
// the connection closes like any other failed one. A body is counted against
// the server's budget of body bytes as soon as its header is in: its length,
// or the floor when it is chunked. When it does not fit, the answer is 503
// with Retry-After and the body is dropped unread instead of buffered. A
// chunked body is read a piece at a time and its charge grows with it; when
// the budget cannot cover what came, the answer is the same 503, and the
// rest of the body is dropped with the connection.
//
// Failures. Whatever goes wrong ends this connection and nothing else: a
// read or write error closes it, and so does an exception out of a route
// (`catch (...)` below). Such an exception means the request could not be
// answered (memory ran out, say); there is no answer worth sending, the
// client learns it from the closed connection, and nothing is logged per
// request. The program and every other connection go on.

#include "extension_server/http1_connection.hpp"

#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include "extension_server/routes.hpp"

namespace tavro::extension_server {

namespace {

namespace http = boost::beast::http;
using boost::system::error_code;

// Bytes read and dropped after an answer that left a request body unread, so
// the client sees the answer instead of a reset.
constexpr std::size_t kLingerBytes = 8 * kBodyLimit;
constexpr auto kLingerTime = std::chrono::seconds(2);

// What the wait for a request's first bytes reads; the header reader reads on.
constexpr std::size_t kFirstRead = 1536;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return lower(a) == lower(b);
}

std::string_view view(boost::beast::string_view text) {
  return {text.data(), text.size()};
}

// The path of an origin-form or absolute-form target, without the query.
std::string target_path(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() && iequals(target.substr(0, scheme.size()), scheme)) {
      auto slash = target.find('/', scheme.size());
      target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
      break;
    }
  }
  return std::string(target.substr(0, target.find('?')));
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// No Transfer-Encoding, or exactly "chunked".
bool only_chunked_coding(const http::request_parser<http::string_body>::value_type& message) {
  auto [first, last] = message.equal_range(http::field::transfer_encoding);
  if (first == last) return true;
  return std::next(first) == last && iequals(trimmed(view(first->value())), "chunked");
}

class Http1Connection : public std::enable_shared_from_this<Http1Connection> {
 public:
  Http1Connection(Socket socket, boost::beast::flat_buffer received,
                  const ExtensionServerState& state, Admission admission)
      : m_socket(std::move(socket)),
        m_admission(std::move(admission)),
        m_buffer(std::move(received)),
        m_state(state) {}

  // Waits for the first bytes of the next request, in the buffer the last
  // one left, before the header's time starts.
  void read_header() {
    if (m_buffer.size() > 0) return begin_header();
    m_admission->enter(ConnectionPhase::Idle, limits().idle_timeout);
    m_socket.async_read_some(m_buffer.prepare(kFirstRead),
                             [self = shared_from_this()](error_code ec, std::size_t n) {
                               if (ec) return self->close();
                               self->m_buffer.commit(n);
                               self->begin_header();
                             });
  }

 private:
  const ServerLimits& limits() const { return m_admission->limits(); }

  void begin_header() {
    m_admission->enter(ConnectionPhase::Header, limits().header_timeout);
    m_parser.emplace();
    // The body limit is applied by hand once the header is in, so an
    // oversized Content-Length still reaches the routes (which answer 413).
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    http::async_read_header(
        m_socket, m_buffer, *m_parser,
        [self = shared_from_this()](error_code ec, std::size_t) { self->on_header(ec); });
  }

  void on_header(error_code ec) {
    if (ec) return close();  // gone, or not HTTP: ends this connection only
    auto& message = m_parser->get();
    m_request = Request{};
    m_request.method = std::string(view(message.method_string()));
    m_request.path = target_path(view(message.target()));
    for (const auto& field : message)
      m_request.headers.emplace_back(lower(view(field.name_string())),
                                     std::string(view(field.value())));
    m_keep_alive = message.keep_alive();

    m_admission->enter(ConnectionPhase::Busy, limits().body_timeout);
    // A coding the server does not know leaves the body's end unknown, so
    // nothing after it can be trusted to be a request of its own.
    if (!only_chunked_coding(message)) {
      m_body_unread = true;
      return respond(not_implemented_response(m_request));
    }
    if (m_parser->is_done()) return respond();
    auto length = m_parser->content_length();
    if (length && *length > kBodyLimit) {
      m_request.body_state = BodyState::TooLarge;
      m_body_unread = true;
      return respond();
    }
    m_reservation = m_admission->registry().reserve_body(
        length ? std::optional<std::size_t>(*length) : std::nullopt);
    if (!m_reservation) {
      m_body_unread = true;
      return respond(busy_response(m_request));
    }
    if (iequals(view(message[http::field::expect]), "100-continue")) {
      boost::asio::async_write(m_socket, boost::asio::buffer(kContinue.data(), kContinue.size()),
                               [self = shared_from_this()](error_code ec, std::size_t) {
                                 if (ec) return self->close();
                                 self->read_body();
                               });
      return;
    }
    read_body();
  }

  void read_body() {
    m_parser->body_limit(kBodyLimit);
    if (!m_parser->content_length()) return read_chunks();
    http::async_read(
        m_socket, m_buffer, *m_parser,
        [self = shared_from_this()](error_code ec, std::size_t) { self->on_body(ec); });
  }

  void read_chunks() {
    http::async_read_some(m_socket, m_buffer, *m_parser,
                          [self = shared_from_this()](error_code ec, std::size_t) {
                            if (ec) return self->on_body(ec);
                            if (!self->cover_body()) {
                              self->m_body_unread = true;
                              return self->respond(busy_response(self->m_request));
                            }
                            if (self->m_parser->is_done()) return self->on_body(ec);
                            self->read_chunks();
                          });
  }

  // Charges what has come of a chunked body, and keeps its buffer within
  // the charge until the next step.
  bool cover_body() {
    auto& body = m_parser->get().body();
    if (!m_reservation->cover(body.size())) return false;
    body.reserve(m_reservation->bytes());
    return true;
  }

  void on_body(error_code ec) {
    if (ec == http::error::body_limit) {
      m_request.body_state = BodyState::TooLarge;
      m_body_unread = true;
    } else if (ec) {
      m_request.body_state = BodyState::Failed;
      m_request.body_error = ec.message();
      m_body_unread = true;
    } else {
      m_request.body = std::move(m_parser->get().body());
    }
    respond();
  }

  void respond() {
    Response answer;
    try {
      answer = serve_request(m_request, m_state);
    } catch (...) {
      return close();
    }
    respond(std::move(answer));
  }

  void respond(Response answer) {
    bool head = m_request.method == "HEAD";
    m_request = Request{};
    m_reservation.reset();

    m_response = {};
    m_response.version(11);
    m_response.result(static_cast<http::status>(answer.status));
    for (auto& [name, value] : answer.headers)
      m_response.insert(boost::beast::string_view(name.data(), name.size()), value);
    m_response.content_length(answer.body.size());
    if (!head) m_response.body() = std::move(answer.body);
    m_keep_alive = m_keep_alive && !m_body_unread;
    m_response.keep_alive(m_keep_alive);
    http::async_write(
        m_socket, m_response,
        [self = shared_from_this()](error_code ec, std::size_t) { self->on_written(ec); });
  }

  void on_written(error_code ec) {
    if (ec) return close();
    if (m_keep_alive) return read_header();
    error_code ignored;
    m_socket.shutdown(Socket::shutdown_send, ignored);
    if (m_body_unread) return linger();
    close();
  }

  void linger() {
    m_admission->enter(ConnectionPhase::Closing, kLingerTime);
    m_scratch.resize(16384);
    drain();
  }

  void drain() {
    m_socket.async_read_some(boost::asio::buffer(m_scratch),
                             [self = shared_from_this()](error_code ec, std::size_t n) {
                               self->m_drained += n;
                               if (ec || self->m_drained > kLingerBytes) return self->close();
                               self->drain();
                             });
  }

  void close() {
    m_admission->release();
    error_code ignored;
    m_socket.close(ignored);
  }

  Socket m_socket;
  Admission m_admission;                         // after the socket: released before it closes
  std::optional<BodyReservation> m_reservation;  // while a body is read and served
  boost::beast::flat_buffer m_buffer;
  ExtensionServerState m_state;
  std::optional<http::request_parser<http::string_body>> m_parser;
  Request m_request;
  http::response<http::string_body> m_response;
  bool m_keep_alive = true;
  bool m_body_unread = false;
  std::vector<char> m_scratch;
  std::size_t m_drained = 0;
};

}  // namespace

void serve_http1(Socket socket, boost::beast::flat_buffer received,
                 const ExtensionServerState& state, Admission admission) {
  std::make_shared<Http1Connection>(std::move(socket), std::move(received), state,
                                    std::move(admission))
      ->read_header();
}

}  // namespace tavro::extension_server

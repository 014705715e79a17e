/*
 * Tells HTTP/1 from HTTP/2 by a connection's first bytes and passes the connection to the matching
 * server. The sniffer reads until the bytes differ from the HTTP/2 preface or complete it, then
 * gives up its socket and admission. A pending read's handler holds the sniffer alive, so it ends
 * once no read is outstanding.
 */
#include "extension_server/connection.hpp"

#include <algorithm>
#include <memory>

#include <boost/beast/core/flat_buffer.hpp>

#include "extension_server/http1_connection.hpp"
#include "extension_server/http2_connection.hpp"

namespace tavro::extension_server {

namespace {

enum class Protocol { Undecided, Http1, Http2 };

// A lone "P" could still begin the preface or a POST and stays undecided; "PO" settles on HTTP/1.
Protocol sniff(std::string_view received) {
  std::size_t n = std::min(received.size(), kHttp2Preface.size());
  if (received.substr(0, n) != kHttp2Preface.substr(0, n)) return Protocol::Http1;
  return n == kHttp2Preface.size() ? Protocol::Http2 : Protocol::Undecided;
}

class Sniffer : public std::enable_shared_from_this<Sniffer> {
 public:
  Sniffer(Socket socket, const ExtensionServerState& state, Admission admission)
      : m_socket(std::move(socket)), m_admission(std::move(admission)), m_state(state) {}

  void start() {
    m_admission->enter(ConnectionPhase::Idle, m_admission->limits().idle_timeout);
    read();
  }

  void read() {
    // Room is made behind the bytes already committed, so each round compares everything received
    // so far.
    m_socket.async_read_some(m_buffer.prepare(4096),
                             [self = shared_from_this()](boost::system::error_code ec,
                                                         std::size_t n) { self->on_read(ec, n); });
  }

 private:
  void on_read(boost::system::error_code ec, std::size_t n) {
    if (ec) return;  // gone before saying anything
    // Tested before the commit, so the header phase is entered only with the first bytes and not
    // again on later reads.
    if (m_buffer.size() == 0)
      m_admission->enter(ConnectionPhase::Header, m_admission->limits().header_timeout);
    m_buffer.commit(n);
    std::string_view received(static_cast<const char*>(m_buffer.data().data()), m_buffer.size());
    switch (sniff(received)) {
      case Protocol::Undecided:
        return read();
      case Protocol::Http1:
        return serve_http1(std::move(m_socket), std::move(m_buffer), m_state,
                           std::move(m_admission));
      case Protocol::Http2:
        // The view points into this object's buffer, which lasts while the handler holds the
        // sniffer; HTTP/1 takes the buffer itself.
        return serve_http2(std::move(m_socket), received, m_state, std::move(m_admission));
    }
  }

  Socket m_socket;
  Admission m_admission;
  ExtensionServerState m_state;
  boost::beast::flat_buffer m_buffer;
};

}  // namespace

void start_connection(Socket socket, const ExtensionServerState& state, Admission admission) {
  // The sniffer must be owned by a shared pointer before it starts, because reading calls
  // shared_from_this.
  std::make_shared<Sniffer>(std::move(socket), state, std::move(admission))->start();
}

}  // namespace tavro::extension_server

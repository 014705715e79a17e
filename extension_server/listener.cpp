/*
 * Opens the loopback listening socket and accepts connections on it through the io_context. Each
 * wake-up takes connections until the queue is empty, then waits again; an accepted descriptor
 * must get a place in the registry before it is wrapped in a Socket and handed to
 * start_connection(). Accept errors are passed over, waited out or, if neither fits, end the loop.
 * The pending wait or timer is what keeps the Acceptor alive, so starting neither shuts it down.
 */
#include "extension_server/listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "extension_server/connection.hpp"
#include "extension_server/connection_registry.hpp"
#include "extension_server/diagnostics.hpp"

namespace tavro::extension_server {

namespace {

using boost::asio::ip::tcp;
using boost::system::error_code;

constexpr int kBacklog = 128;
// How long to wait before accepting again when the process is out of file
// descriptors or memory; the pending connections wait in the backlog.
constexpr auto kResourceRetry = std::chrono::milliseconds(200);

std::string system_error_text(int error) {
  return std::strerror(error);
}

// Errors of accept(2) that concern one connection only.
bool ends_only_that_connection(int error) {
  // accept() can report a network error already pending on the new connection, so the listening
  // socket itself is still good.
  switch (error) {
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EPERM:
      return true;
    default:
      return false;
  }
}

bool out_of_resources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

class Acceptor : public std::enable_shared_from_this<Acceptor> {
 public:
  Acceptor(boost::asio::io_context& context, int fd, ExtensionServerState state,
           const ServerLimits& limits)
      : m_context(context),
        m_acceptor(context),
        m_retry(context),
        m_state(std::move(state)),
        m_registry(std::make_shared<ConnectionRegistry>(limits)) {
    // Takes ownership of fd, which is closed along with the acceptor.
    m_acceptor.assign(tcp::v4(), fd);
  }

  // Separate from the constructor, as shared_from_this() needs a shared_ptr that already exists.
  void wait() {
    m_acceptor.async_wait(tcp::acceptor::wait_read,
                          [self = shared_from_this()](error_code ec) { self->on_ready(ec); });
  }

 private:
  void on_ready(error_code ec) {
    if (ec == boost::asio::error::operation_aborted) return;
    if (ec) return write_diagnostic_line(kServerErrorPrefix, ec.message());
    // Depends on a non-blocking listening socket: a blocking one would hold up the thread once the
    // queue is empty.
    for (;;) {
      int fd =
          ::accept4(m_acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        serve(fd);
        continue;
      }
      int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) break;
      if (ends_only_that_connection(error)) continue;
      if (out_of_resources(error)) {
        // Waiting for readiness right away would spin, since the connections not yet taken keep
        // the socket readable.
        m_retry.expires_after(kResourceRetry);
        m_retry.async_wait([self = shared_from_this()](error_code) { self->wait(); });
        return;
      }
      return write_diagnostic_line(kServerErrorPrefix, system_error_text(error));
    }
    wait();
  }

  // Closes fd by hand on failure until the assignment succeeds; after that the Socket owns it.
  void serve(int fd) {
    auto admission = m_registry->admit(m_context.get_executor(), fd);
    if (!admission) {
      ::close(fd);  // every place is busy: refused at once rather than left waiting
      return;
    }
    // Small writes go out at once instead of waiting for earlier ones to be acknowledged.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Socket socket(m_context.get_executor());
    error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    if (ec) {
      (*admission)->release();
      ::close(fd);
      return;
    }
    start_connection(std::move(socket), m_state, std::move(*admission));
  }

  boost::asio::io_context& m_context;
  tcp::acceptor m_acceptor;
  boost::asio::steady_timer m_retry;
  ExtensionServerState m_state;
  std::shared_ptr<ConnectionRegistry> m_registry;
};

}  // namespace

Result<int> bind_loopback_listener(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return make_error(system_error_text(errno));
  int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // SO_REUSEADDR has to be set before bind() to count; the first failing call skips the rest.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, kBacklog) != 0) {
    // Saved first, because close() may change errno.
    int error = errno;
    ::close(fd);
    return make_error(system_error_text(error));
  }
  return fd;
}

void accept_connections(boost::asio::io_context& context, int fd, ExtensionServerState state,
                        const ServerLimits& limits) {
  std::make_shared<Acceptor>(context, fd, std::move(state), limits)->wait();
}

}  // namespace tavro::extension_server

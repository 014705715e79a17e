/*
 * Plays both ends of a socket pair: the server serves one end while the drive loop acts as the
 * client on the other. Each round writes input without blocking, lets the server's handlers run
 * for up to a millisecond and throws its replies away, so a full buffer on either side cannot
 * stall the exchange. The loop ends when the io_context has no work left.
 */
#include "connection_drive.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "extension_server/connection_registry.hpp"
#include "extension_server/http1_connection.hpp"
#include "extension_server/http2_connection.hpp"

namespace tavro::fuzzing {

namespace {

using namespace tavro::extension_server;

// Runs what the server hands to the main loop at once; nothing else is used.
class FuzzApp : public shell::AppServices {
 public:
  void post_to_main(std::function<void()> task) override { task(); }
  void show_window(std::string_view) override {}
  void emit_all(std::string_view, const nlohmann::ordered_json&) override {}
  shell::Runtime& runtime() override { std::abort(); }
};

const std::string kToken = "6a1f0c2e-9b7d-4e3a-8c5f-2d4b6e8a0c1f";

// Writes what it can of `data` without blocking; true when all went.
bool write_some(int fd, const std::uint8_t*& data, std::size_t& size) {
  while (size > 0) {
    auto n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full buffer gives false, so the caller tries again after the server has read; other errors
    // count as done.
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;  // a closed end takes nothing
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void discard(int fd) {
  char chunk[65536];
  while (::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

void drive_connection(Entry entry, const std::uint8_t* data, std::size_t size) {
  static const ExtensionServerState state{std::make_shared<FuzzApp>(), kToken};
  static const auto registry = std::make_shared<ConnectionRegistry>(ServerLimits{});

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) std::abort();
  boost::asio::io_context context(1);
  auto admission = registry->admit(context.get_executor(), fds[0]);
  if (!admission) std::abort();
  Socket socket(context.get_executor());
  // The descriptor is a Unix socket; v4 only fills in the protocol asio asks for. From here the
  // Socket owns fds[0].
  socket.assign(boost::asio::ip::tcp::v4(), fds[0]);
  if (entry == Entry::Http1)
    serve_http1(std::move(socket), boost::beast::flat_buffer(), state, std::move(*admission));
  else
    serve_http2(std::move(socket), kHttp2Preface, state, std::move(*admission));

  bool input_done = false;
  while (!context.stopped()) {
    if (!input_done && write_some(fds[1], data, size)) {
      // Half-closing shows the server the end of input while its answers can still be read.
      input_done = true;
      ::shutdown(fds[1], SHUT_WR);
    }
    // A time-out leaves the context running; running out of work marks it stopped.
    context.run_for(std::chrono::milliseconds(1));
    discard(fds[1]);
  }
  ::close(fds[1]);
}

}  // namespace tavro::fuzzing

#include "extension_server/http2_connection.hpp"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/write.hpp>

#include "extension_server/routes.hpp"

namespace tavro::extension_server {

namespace {

using boost::system::error_code;

// Large windows let a 2 MiB page arrive without waiting for window updates.
constexpr std::int32_t kStreamWindow = 4 * 1024 * 1024;
constexpr std::int32_t kConnectionWindow = 16 * 1024 * 1024;
// Output gathered from the session before one socket write.
constexpr std::size_t kWriteChunk = 256 * 1024;

using Clock = std::chrono::steady_clock;

struct Stream {
  Clock::time_point started = Clock::now();
  std::optional<BodyReservation> reservation;  // while its body comes in
  bool grows = false;                          // no length: the charge follows the bytes
  bool refused = false;                        // reset for want of room
  bool answered = false;                       // the rest waits on the peer's window
  Request request;
  std::string answer_body;
  std::size_t answer_sent = 0;
};

class Http2Connection : public std::enable_shared_from_this<Http2Connection> {
 public:
  Http2Connection(Socket socket, const ExtensionServerState& state, Admission admission)
      : m_socket(std::move(socket)), m_admission(std::move(admission)), m_state(state) {}

  // The session goes first, while m_streams still holds the objects it points to.
  ~Http2Connection() {
    if (m_session) nghttp2_session_del(m_session);
  }

  // Needs an object already owned by a shared_ptr. Requests contained whole in `received` are
  // answered before the first write.
  void start(std::string_view received) {
    if (!open_session()) return close();
    if (!feed(received.data(), received.size())) return close();
    pump();
  }

 private:
  bool open_session() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) return false;
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data_chunk);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, on_frame);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_stream_close);
    int rv = nghttp2_session_server_new(&m_session, callbacks, this);
    // The session has its own copy of the callbacks, so this is freed whether or not creation
    // worked.
    nghttp2_session_callbacks_del(callbacks);
    if (rv != 0) return false;
    std::array<nghttp2_settings_entry, 2> settings{{
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, m_admission->limits().http2_max_streams},
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, static_cast<std::uint32_t>(kStreamWindow)},
    }};
    if (nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, settings.data(), settings.size()))
      return false;
    // Stream id 0 stands for the whole connection. The setting above covers single streams only,
    // so the connection window is raised separately.
    return nghttp2_session_set_local_window_size(m_session, NGHTTP2_FLAG_NONE, 0,
                                                 kConnectionWindow) == 0;
  }

  // Callbacks run inside this call, so answers are already queued when it returns. A callback that
  // fails makes the result negative, and the callers then close the connection.
  bool feed(const char* data, std::size_t size) {
    auto rv =
        nghttp2_session_mem_recv(m_session, reinterpret_cast<const std::uint8_t*>(data), size);
    return rv >= 0;
  }

  // Writes what the session has to say, else reads; one operation at a time.
  void pump() {
    m_out.clear();
    // The size is tested before each piece, so the last one may go past the limit: at 262,143
    // bytes another is still added.
    while (m_out.size() < kWriteChunk) {
      const std::uint8_t* data = nullptr;
      auto n = nghttp2_session_mem_send(m_session, &data);
      if (n < 0) return close();
      if (n == 0) break;
      // Copied at once, as the session's pointer holds only until the next
      // nghttp2_session_mem_send().
      m_out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
    }
    if (!m_out.empty()) {
      // m_out must stay untouched until the handler runs. Nothing is read meanwhile, so a client
      // that does not take its answers cannot pile up more requests.
      boost::asio::async_write(m_socket, boost::asio::buffer(m_out),
                               [self = shared_from_this()](error_code ec, std::size_t) {
                                 if (ec) return self->close();
                                 self->pump();
                               });
      return;
    }
    if (!nghttp2_session_want_read(m_session) && !nghttp2_session_want_write(m_session))
      return close();
    watch();
    m_socket.async_read_some(boost::asio::buffer(m_in),
                             [self = shared_from_this()](error_code ec, std::size_t n) {
                               if (ec || !self->feed(self->m_in.data(), n)) return self->close();
                               self->pump();
                             });
  }

  // The admission was made for this descriptor number, which the system may give to a new
  // connection once the socket is closed, hence the order.
  void close() {
    m_admission->release();
    error_code ignored;
    m_socket.close(ignored);
  }

  // Without streams the connection is idle; with streams, the oldest must be
  // done within the body time-out, however the client paces its frames.
  // Streams that are answered and still open wait only for the client to
  // open its window: that costs the server nothing but the place, so the
  // connection counts as idle and gives its place up when the server is full.
  void watch() {
    const auto& limits = m_admission->limits();
    const bool waits_on_client =
        std::all_of(m_streams.begin(), m_streams.end(),
                    [](const auto& entry) { return entry.second->answered; });
    if (waits_on_client) {
      if (m_phase == ConnectionPhase::Idle) return;
      m_phase = ConnectionPhase::Idle;
      m_admission->enter(ConnectionPhase::Idle, limits.idle_timeout);
      return;
    }
    Clock::time_point oldest = Clock::time_point::max();
    for (const auto& [id, stream] : m_streams) oldest = std::min(oldest, stream->started);
    Clock::time_point deadline = oldest + limits.body_timeout;
    if (m_phase == ConnectionPhase::Busy && deadline == m_deadline) return;
    m_phase = ConnectionPhase::Busy;
    m_deadline = deadline;
    m_admission->enter_until(ConnectionPhase::Busy, deadline);
  }

  // Counts a body about to arrive against the server's budget, or resets
  // its stream when there is no room. A body without a content-length is
  // charged the floor here and more as its data comes (on_data_chunk).
  void reserve_body(nghttp2_session* session, std::int32_t id, Stream& stream) {
    std::optional<std::size_t> length;
    if (auto value = find_header(stream.request.headers, "content-length")) {
      std::size_t n = 0;
      auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), n);
      if (error == std::errc() && end == value->data() + value->size()) length = n;
    }
    if (length && *length > kBodyLimit) return;  // answered 413 without buffering
    stream.reservation = m_admission->registry().reserve_body(length);
    if (!stream.reservation) return refuse(session, id, stream);
    stream.grows = !length;
    if (length) stream.request.body.reserve(*length);
  }

  static void refuse(nghttp2_session* session, std::int32_t id, Stream& stream) {
    stream.refused = true;
    stream.reservation.reset();
    std::string().swap(stream.request.body);
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, id, NGHTTP2_REFUSED_STREAM);
  }

  Stream* stream(std::int32_t id) {
    return static_cast<Stream*>(nghttp2_session_get_stream_user_data(m_session, id));
  }

  void answer(std::int32_t id, Stream& stream) {
    bool head = stream.request.method == "HEAD";
    Response response = serve_request(stream.request, m_state);
    std::string status = std::to_string(response.status);
    std::string length = std::to_string(response.body.size());
    std::vector<nghttp2_nv> fields;
    auto add = [&fields](const std::string& name, const std::string& value) {
      fields.push_back({reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                        reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())),
                        name.size(), value.size(), NGHTTP2_NV_FLAG_NONE});
    };
    const std::string status_name = ":status", length_name = "content-length";
    add(status_name, status);
    for (const auto& [name, value] : response.headers) add(name, value);
    add(length_name, length);

    nghttp2_data_provider provider{};
    provider.read_callback = read_body;
    bool with_body = !head && !response.body.empty();
    stream.answer_body = with_body ? std::move(response.body) : std::string();
    nghttp2_submit_response(m_session, id, fields.data(), fields.size(),
                            with_body ? &provider : nullptr);
    stream.answered = true;
  }

  static Http2Connection& self(void* user_data) {
    return *static_cast<Http2Connection*>(user_data);
  }

  static int on_begin_headers(nghttp2_session* session, const nghttp2_frame* frame,
                              void* user_data) {
    // Trailers arrive as HEADERS of another category and must not replace the Stream being filled.
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    auto& streams = self(user_data).m_streams;
    auto& stream = streams[frame->hd.stream_id];
    stream = std::make_unique<Stream>();
    if (nghttp2_session_set_stream_user_data(session, frame->hd.stream_id, stream.get()) != 0) {
      streams.erase(frame->hd.stream_id);
      return NGHTTP2_ERR_CALLBACK_FAILURE;
    }
    return 0;
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                       std::size_t name_length, const std::uint8_t* value, std::size_t value_length,
                       std::uint8_t, void* user_data) {
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST)
      return 0;  // trailers carry nothing the routes use
    Stream* stream = self(user_data).stream(frame->hd.stream_id);
    if (!stream) return 0;
    std::string_view key(reinterpret_cast<const char*>(name), name_length);
    std::string_view text(reinterpret_cast<const char*>(value), value_length);
    if (key == ":method") {
      stream->request.method = text;
    } else if (key == ":path") {
      stream->request.path = text.substr(0, text.find('?'));
    } else if (!key.starts_with(':')) {
      stream->request.headers.emplace_back(key, text);  // HTTP/2 names are lower case
    }
    return 0;
  }

  static int on_data_chunk(nghttp2_session* session, std::uint8_t, std::int32_t id,
                           const std::uint8_t* data, std::size_t length, void* user_data) {
    Stream* stream = self(user_data).stream(id);
    if (!stream || stream->refused || stream->request.body_state != BodyState::Complete) return 0;
    auto& body = stream->request.body;
    if (body.size() + length > kBodyLimit) {
      stream->request.body_state = BodyState::TooLarge;
      std::string().swap(body);
      return 0;
    }
    if (stream->grows) {
      if (!stream->reservation->cover(body.size() + length)) {
        refuse(session, id, *stream);
        return 0;
      }
      // Held to its charge, which the next step doubles.
      body.reserve(stream->reservation->bytes());
    } else if (body.size() + length > body.capacity()) {
      // Grown by hand, so a body never holds more than the limit in capacity.
      body.reserve(std::min(kBodyLimit, std::max(2 * body.capacity(), body.size() + length)));
    }
    body.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }

  // Called once a frame is complete, for HEADERS after its last field. END_STREAM on HEADERS means
  // a request without a body, or trailers after one.
  static int on_frame(nghttp2_session* session, const nghttp2_frame* frame, void* user_data) {
    auto& connection = self(user_data);
    bool request_end = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
                       (frame->hd.flags & NGHTTP2_FLAG_END_STREAM);
    if (!request_end) {
      bool body_follows =
          frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST;
      Stream* stream = body_follows ? connection.stream(frame->hd.stream_id) : nullptr;
      if (stream) connection.reserve_body(session, frame->hd.stream_id, *stream);
      return 0;
    }
    Stream* stream = connection.stream(frame->hd.stream_id);
    if (!stream || stream->refused) return 0;
    // No exception may cross the C library; one from the routes ends the connection, not just its
    // stream.
    try {
      connection.answer(frame->hd.stream_id, *stream);
    } catch (...) {
      return NGHTTP2_ERR_CALLBACK_FAILURE;
    }
    return 0;
  }

  // Erasing destroys the body reservation along with the request and answer buffers.
  static int on_stream_close(nghttp2_session*, std::int32_t id, std::uint32_t, void* user_data) {
    self(user_data).m_streams.erase(id);
    return 0;
  }

  // Called again and again as the session builds DATA frames. A body of 20,000 bytes with room for
  // 16,384 goes out as 16,384 and then 3,616, the second with the end flag.
  static ssize_t read_body(nghttp2_session* session, std::int32_t id, std::uint8_t* buffer,
                           std::size_t length, std::uint32_t* flags, nghttp2_data_source*, void*) {
    auto* stream = static_cast<Stream*>(nghttp2_session_get_stream_user_data(session, id));
    if (!stream) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    std::size_t left = stream->answer_body.size() - stream->answer_sent;
    std::size_t n = std::min(left, length);
    std::memcpy(buffer, stream->answer_body.data() + stream->answer_sent, n);
    stream->answer_sent += n;
    if (stream->answer_sent == stream->answer_body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  Socket m_socket;
  Admission m_admission;  // after the socket: released before it closes
  ExtensionServerState m_state;
  ConnectionPhase m_phase = ConnectionPhase::Header;  // as last told to the guard
  Clock::time_point m_deadline;
  nghttp2_session* m_session = nullptr;
  // Streams still open; the session only holds pointers to them.
  std::unordered_map<std::int32_t, std::unique_ptr<Stream>> m_streams;
  std::array<char, 65536> m_in{};
  std::string m_out;
};

}  // namespace

// `received` is used up before this returns, so the caller's buffer may go afterwards; from then
// on the pending operation owns the connection.
void serve_http2(Socket socket, std::string_view received, const ExtensionServerState& state,
                 Admission admission) {
  std::make_shared<Http2Connection>(std::move(socket), state, std::move(admission))
      ->start(received);
}

}  // namespace tavro::extension_server

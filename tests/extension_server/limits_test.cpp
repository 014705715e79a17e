// The limits that keep local clients from taking the process's descriptors,
// memory or time. Each test sets the limit it is about small (and the others
// large), so the test meets that limit and no other.

#include <nghttp2/nghttp2.h>

#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "extension_server/connection.hpp"
#include "extension_server/http_message.hpp"
#include "tests/extension_server/server_fixture.hpp"

namespace tavro::extension_server::testing {
namespace {

using namespace std::chrono_literals;

// A complete request without a body; it identifies itself by the extension's origin and carries no
// bearer token.
std::string get_token_request() {
  return "GET /token HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + kExtensionOrigin + "\r\n\r\n";
}

// The head of a POST that promises `length` bytes but sends none of them, so a test decides how
// much of the body follows and when. `extra` must be whole header lines that end in \r\n, since
// the last \r\n closes the head.
std::string extract_head(std::size_t length, const std::string& extra = "") {
  return "POST /extract HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Authorization: Bearer " +
         kToken + "\r\nContent-Length: " + std::to_string(length) + "\r\n" + extra + "\r\n";
}

// A JSON body of exactly `length` bytes: the opening takes 9 and the closing 2, so page(1000)
// holds 989 x's. `length` must be at least 11, or the unsigned subtraction wraps round.
std::string page(std::size_t length) {
  std::string body = R"({"html":")";
  body.append(length - body.size() - 2, 'x');
  return body + "\"}";
}

// Limits no test meets unless it lowers one of them.
ServerLimits roomy() {
  ServerLimits limits;
  limits.idle_timeout = limits.header_timeout = limits.body_timeout = 60s;
  return limits;
}

std::string chunked_head(const std::string& extra = "") {
  return "POST /extract HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Authorization: Bearer " +
         kToken + "\r\nTransfer-Encoding: chunked\r\n" + extra + "\r\n";
}

enum class BodyLength { Announced, Unknown };

// An HTTP/2 client that opens POST streams and never ends them.
class HeldStreams {
 public:
  HeldStreams(std::uint16_t port, int streams, BodyLength length = BodyLength::Announced)
      : m_connection(port) {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_frame_recv_callback(
        callbacks, [](nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
          auto* self = static_cast<HeldStreams*>(user_data);
          if (frame->hd.type == NGHTTP2_RST_STREAM &&
              frame->rst_stream.error_code == NGHTTP2_REFUSED_STREAM)
            ++self->m_refused;
          if (frame->hd.type == NGHTTP2_PING && (frame->hd.flags & NGHTTP2_FLAG_ACK))
            self->m_pinged = true;
          return 0;
        });
    nghttp2_session_client_new(&m_session, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, nullptr, 0);
    const std::string authority = "127.0.0.1:" + std::to_string(port);
    const std::string token = "Bearer " + kToken;
    std::vector<std::pair<std::string, std::string>> fields = {{":method", "POST"},
                                                               {":scheme", "http"},
                                                               {":authority", authority},
                                                               {":path", "/extract"},
                                                               {"content-type", "application/json"},
                                                               {"authorization", token}};
    if (length == BodyLength::Announced) fields.emplace_back("content-length", "100");
    std::vector<nghttp2_nv> nv;
    for (const auto& [name, value] : fields)
      nv.push_back({reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                    reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(),
                    value.size(), NGHTTP2_NV_FLAG_NONE});
    for (int i = 0; i < streams; ++i)
      nghttp2_submit_headers(m_session, NGHTTP2_FLAG_NONE, -1, nullptr, nv.data(), nv.size(),
                             nullptr);
    send_pending();
  }
  ~HeldStreams() { nghttp2_session_del(m_session); }

  // Streams the server reset as refused, read until `expected` of them came
  // or the connection's read time-out passed.
  int refused(int expected) {
    // One read can carry several resets, so the result may exceed `expected`; it is lower when the
    // connection closes or goes quiet first.
    while (m_refused < expected) {
      std::string in = m_connection.receive_some();
      if (in.empty()) break;
      nghttp2_session_mem_recv(m_session, reinterpret_cast<const std::uint8_t*>(in.data()),
                               in.size());
    }
    return m_refused;
  }

  // Pings the server and reads its frames up to the answer, so every stream
  // opened before has been taken in (and counted, or refused).
  bool settled() {
    m_pinged = false;
    nghttp2_submit_ping(m_session, NGHTTP2_FLAG_NONE, nullptr);
    return exchange_until(m_session, m_connection, [this] { return m_pinged; });
  }

  int refused_so_far() const { return m_refused; }
  RawConnection& connection() { return m_connection; }

 private:
  void send_pending() { send_pending_frames(m_session, m_connection); }

  RawConnection m_connection;
  nghttp2_session* m_session = nullptr;
  int m_refused = 0;
  bool m_pinged = false;
};

// An HTTP/2 client that announces a window of 0 and asks for the token on
// several streams: every answer is ready, and none can be sent.
class ClosedWindow {
 public:
  ClosedWindow(std::uint16_t port, int streams) : m_connection(port) {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_frame_recv_callback(
        callbacks, [](nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
          if (frame->hd.type == NGHTTP2_HEADERS) ++static_cast<ClosedWindow*>(user_data)->m_heads;
          return 0;
        });
    nghttp2_session_client_new(&m_session, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    nghttp2_settings_entry closed{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0};
    nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, &closed, 1);
    const std::string authority = "127.0.0.1:" + std::to_string(port);
    const std::vector<std::pair<std::string, std::string>> fields = {{":method", "GET"},
                                                                     {":scheme", "http"},
                                                                     {":authority", authority},
                                                                     {":path", "/token"},
                                                                     {"origin", kExtensionOrigin}};
    std::vector<nghttp2_nv> nv;
    for (const auto& [name, value] : fields)
      nv.push_back({reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                    reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(),
                    value.size(), NGHTTP2_NV_FLAG_NONE});
    for (int i = 0; i < streams; ++i)
      nghttp2_submit_request(m_session, nullptr, nv.data(), nv.size(), nullptr, nullptr);
    send_pending();
  }
  ~ClosedWindow() { nghttp2_session_del(m_session); }

  // Reads until the server has answered the headers of every stream.
  bool answered(int streams) {
    return exchange_until(m_session, m_connection, [&] { return m_heads >= streams; });
  }

  // Bytes read through this reference do not reach the nghttp2 session, so refused() cannot count
  // resets among them.
  RawConnection& connection() { return m_connection; }

 private:
  void send_pending() { send_pending_frames(m_session, m_connection); }

  RawConnection m_connection;
  nghttp2_session* m_session = nullptr;
  int m_heads = 0;
};

TEST(ServerLimits, RefusesAConnectionOverTheCapWhileTheOthersAreServed) {
  ServerLimits limits = roomy();
  limits.max_connections = 3;
  RunningServer server(limits);
  // Three connections in the middle of a body: busy, so none gives its place up.
  std::vector<std::unique_ptr<RawConnection>> held;
  const std::string body = page(1000);
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(server.port));
    // The interim answer shows that the server has read this head and waits for the body, so the
    // place is taken and busy before the next step.
    held.back()->send(extract_head(body.size(), "Expect: 100-continue\r\n"));
    ASSERT_EQ(held.back()->receive_some(), "HTTP/1.1 100 Continue\r\n\r\n");
    held.back()->send(body.substr(0, 10));
  }

  RawConnection over(server.port);
  over.send(get_token_request());
  EXPECT_TRUE(over.closed_by_server());

  for (auto& connection : held) {
    connection->send(body.substr(10));
    auto answer = connection->read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  }
  // Done, they wait idle, and a newer connection may take their place.
  auto token = curl_request(Protocol::Http1, server.port, "GET", "/token",
                            {"Origin: " + kExtensionOrigin}, std::nullopt);
  EXPECT_EQ(token.status, 200);
}

TEST(ServerLimits, GivesTheOldestIdlePlaceToANewConnectionWhenFull) {
  ServerLimits limits = roomy();
  limits.max_connections = 2;
  RunningServer server(limits);
  // Neither connection sends anything, so both are idle, and the order of connecting makes
  // `oldest` the first to go when curl brings a third.
  RawConnection oldest(server.port), newer(server.port);
  auto token = curl_request(Protocol::Http1, server.port, "GET", "/token",
                            {"Origin: " + kExtensionOrigin}, std::nullopt);
  EXPECT_EQ(token.status, 200);
  EXPECT_TRUE(oldest.closed_by_server());
  RawConnection later(server.port);  // full again: `newer` is now the oldest
  token = curl_request(Protocol::Http2, server.port, "GET", "/token",
                       {"Origin: " + kExtensionOrigin}, std::nullopt);
  EXPECT_EQ(token.status, 200);
  EXPECT_TRUE(newer.closed_by_server());
}

TEST(ServerLimits, ClosesAConnectionThatStallsOnceItsTimeOutPasses) {
  const std::string body = page(100);
  struct Case {
    const char* what;
    // Names the one time-out a case shortens; the others stay at roomy()'s 60 seconds.
    std::chrono::milliseconds ServerLimits::*timeout;
    std::string sent;
    bool answered_first;
  };
  // The header case lacks the blank line that would end its head, and the body case sends 20 of
  // 100 bytes. The last literal starts with a zero byte, so its length of 9 is given; without it
  // the string would be empty.
  const std::vector<Case> cases = {
      {"sends nothing", &ServerLimits::idle_timeout, "", false},
      {"goes quiet after an answer", &ServerLimits::idle_timeout, get_token_request(), true},
      {"stops inside a header", &ServerLimits::header_timeout, "GET /token HTTP/1.1\r\nHost: h\r\n",
       false},
      {"stops inside a body", &ServerLimits::body_timeout,
       extract_head(body.size()) + body.substr(0, 20), false},
      {"sends the HTTP/2 preface alone", &ServerLimits::idle_timeout,
       std::string(kHttp2Preface) + std::string("\0\0\0\4\0\0\0\0\0", 9), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerLimits limits = roomy();
    limits.*c.timeout = 200ms;
    RunningServer server(limits);
    RawConnection connection(server.port);
    if (!c.sent.empty()) connection.send(c.sent);
    if (c.answered_first) {
      auto answer = connection.read_answer();
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 200);
    }
    // The client waits up to 5 seconds for each read, far longer than 200 ms and far shorter than
    // 60 s, so a close seen here comes from the shortened limit.
    EXPECT_TRUE(connection.closed_by_server());
  }
}

TEST(ServerLimits, ClosesAnHttp2ConnectionWhoseStreamStalls) {
  ServerLimits limits = roomy();
  limits.body_timeout = 200ms;
  RunningServer server(limits);
  HeldStreams client(server.port, 1);
  // The one stream never gets its body, and the whole connection is closed for it, long before the
  // idle limit of 60 s.
  EXPECT_TRUE(client.connection().closed_by_server());
}

TEST(ServerLimits, RefusesABodyThatDoesNotFitTheBudget) {
  ServerLimits limits = roomy();
  // The test relies on one body of kBodyLimit bytes fitting in this budget while a second one
  // beside it does not.
  limits.body_budget = 3 * 1024 * 1024;
  RunningServer server(limits);
  const std::string body = page(kBodyLimit);
  const std::vector<std::string> headers = {"Content-Type: application/json",
                                            "Authorization: Bearer " + kToken};

  RawConnection holder(server.port);
  holder.send(extract_head(body.size(), "Expect: 100-continue\r\n"));
  ASSERT_EQ(holder.receive_some(), "HTTP/1.1 100 Continue\r\n\r\n");  // its body is counted
  holder.send(body.substr(0, 1000));

  auto refused = curl_request(Protocol::Http1, server.port, "POST", "/extract", headers, body);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.headers["retry-after"], "1");
  // http2_exchange() counts a reset stream as closed, so it returns here without a status instead
  // of waiting for one.
  auto reset = http2_exchange(
      server.port, {{"POST",
                     "/extract",
                     {{"content-type", "application/json"}, {"authorization", "Bearer " + kToken}},
                     body}});
  EXPECT_EQ(reset[0].status, 0);  // the stream was reset, unanswered
  auto small = curl_request(Protocol::Http1, server.port, "GET", "/token",
                            {"Origin: " + kExtensionOrigin}, std::nullopt);
  EXPECT_EQ(small.status, 200);

  holder.send(body.substr(1000));
  auto held = holder.read_answer();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 200);
  auto after = curl_request(Protocol::Http1, server.port, "POST", "/extract", headers, body);
  EXPECT_EQ(after.status, 200);  // the budget came back
}

// Answers that wait for the client's window hold nothing of the server's
// but the place, which a new connection may then take.
TEST(ServerLimits, GivesThePlaceOfAnHttp2ConnectionThatKeepsItsWindowClosed) {
  ServerLimits limits = roomy();
  limits.max_connections = 3;
  RunningServer server(limits);
  std::vector<std::unique_ptr<ClosedWindow>> stalled;
  for (int i = 0; i < 3; ++i) {
    stalled.push_back(std::make_unique<ClosedWindow>(server.port, 2));
    ASSERT_TRUE(stalled.back()->answered(2));
  }
  for (Protocol protocol : {Protocol::Http1, Protocol::Http2}) {
    auto token = curl_request(protocol, server.port, "GET", "/token",
                              {"Origin: " + kExtensionOrigin}, std::nullopt);
    EXPECT_EQ(token.status, 200);
    EXPECT_EQ(token.body, kToken);
  }
  // The first client's place went; the closed curl connection left one free for the second.
  EXPECT_TRUE(stalled[0]->connection().closed_by_server());
}

// Tiny bodies announced and never sent hold little of the budget, so a real
// page still finds room.
TEST(ServerLimits, ChargesABodyItsAnnouncedLength) {
  RunningServer server(roomy());
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 128; ++i) {
    held.push_back(std::make_unique<RawConnection>(server.port));
    held.back()->send(extract_head(10, "Expect: 100-continue\r\n"));
    ASSERT_EQ(held.back()->receive_some(), "HTTP/1.1 100 Continue\r\n\r\n");  // counted
  }
  auto real = curl_request(Protocol::Http1, server.port, "POST", "/extract",
                           {"Content-Type: application/json", "Authorization: Bearer " + kToken},
                           page(kBodyLimit));
  EXPECT_EQ(real.status, 200);
}

// A body of unknown length is charged the floor until its bytes come, so
// bodies announced as chunked (or HTTP/2 streams without a length) and never
// sent leave the budget to real pages, whatever their framing.
TEST(ServerLimits, ChargesABodyOfUnknownLengthOnlyWhatHasArrived) {
  RunningServer server(roomy());
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 32; ++i) {
    held.push_back(std::make_unique<RawConnection>(server.port));
    held.back()->send(chunked_head("Expect: 100-continue\r\n"));
    ASSERT_EQ(held.back()->receive_some(), "HTTP/1.1 100 Continue\r\n\r\n");  // counted
  }
  std::vector<std::unique_ptr<HeldStreams>> streams;
  for (int i = 0; i < 4; ++i) {
    streams.push_back(std::make_unique<HeldStreams>(server.port, 8, BodyLength::Unknown));
    ASSERT_TRUE(streams.back()->settled());
    EXPECT_EQ(streams.back()->refused_so_far(), 0);
  }

  const std::string body = page(kBodyLimit);
  const std::vector<std::string> headers = {"Content-Type: application/json",
                                            "Authorization: Bearer " + kToken};
  for (Protocol protocol : {Protocol::Http1, Protocol::Http2}) {
    SCOPED_TRACE(protocol_name(protocol));
    EXPECT_EQ(curl_request(protocol, server.port, "POST", "/extract", headers, body).status, 200);
  }
  RawConnection in_chunks(server.port);
  in_chunks.send(chunked_head() + chunked(body, 65536));
  auto answer = in_chunks.read_answer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  auto unannounced = http2_exchange(
      server.port, {{"POST",
                     "/extract",
                     {{"content-type", "application/json"}, {"authorization", "Bearer " + kToken}},
                     body}});
  EXPECT_EQ(unannounced[0].status, 200);
}

// With 1 MiB of the budget left, a body of unknown length is taken while it
// fits and refused once it outgrows what is left, as a body announced too
// large for the budget is, and what it held comes back.
TEST(ServerLimits, RefusesABodyOfUnknownLengthOnceItOutgrowsTheBudget) {
  ServerLimits limits = roomy();
  limits.body_budget = kBodyLimit + 1024 * 1024;
  RunningServer server(limits);
  const std::string holder_body = page(kBodyLimit);
  RawConnection holder(server.port);
  holder.send(extract_head(holder_body.size(), "Expect: 100-continue\r\n"));
  ASSERT_EQ(holder.receive_some(), "HTTP/1.1 100 Continue\r\n\r\n");

  const std::string fits = page(900 * 1024), outgrows = page(1536 * 1024);
  auto refused_at_header =
      curl_request(Protocol::Http1, server.port, "POST", "/extract",
                   {"Content-Type: application/json", "Authorization: Bearer " + kToken}, outgrows);
  ASSERT_EQ(refused_at_header.status, 503);

  {
    SCOPED_TRACE("HTTP/1.1");
    RawConnection small(server.port);
    small.send(chunked_head() + chunked(fits, 16384));
    auto taken = small.read_answer();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 200);

    // Taken in at the floor; refused on the way, once the bytes need more.
    RawConnection large(server.port);
    large.send(chunked_head("Expect: 100-continue\r\n"));
    ASSERT_EQ(large.receive_some(), "HTTP/1.1 100 Continue\r\n\r\n");
    large.send(chunked(outgrows, 16384));
    auto refused = large.read_answer();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, refused_at_header.status);
    EXPECT_EQ(refused->headers["retry-after"], refused_at_header.headers["retry-after"]);
    EXPECT_EQ(refused->body, refused_at_header.body);
    EXPECT_TRUE(large.closed_by_server());
  }
  {
    SCOPED_TRACE("HTTP/2");
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"content-type", "application/json"}, {"authorization", "Bearer " + kToken}};
    auto answers = http2_exchange(server.port, {{"POST", "/extract", fields, fits}});
    EXPECT_EQ(answers[0].status, 200);
    answers = http2_exchange(server.port, {{"POST", "/extract", fields, outgrows}});
    EXPECT_EQ(answers[0].status, 0);  // the stream was reset, unanswered
    answers = http2_exchange(server.port, {{"POST", "/extract", fields, fits}});
    EXPECT_EQ(answers[0].status, 200);  // what the reset one held came back
  }

  holder.send(holder_body);
  auto held = holder.read_answer();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 200);
}

TEST(ServerLimits, RefusesHttp2StreamsBeyondTheAllowedNumber) {
  ServerLimits limits = roomy();
  limits.http2_max_streams = 3;
  RunningServer server(limits);
  HeldStreams client(server.port, 10);
  // Ten streams against a limit of 3 leave 10 - 3 = 7 to refuse.
  EXPECT_EQ(client.refused(7), 7);
}

}  // namespace
}  // namespace tavro::extension_server::testing

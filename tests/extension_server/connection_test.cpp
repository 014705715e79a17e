// What happens on the wire beyond single requests: keep-alive, HEAD, bodies in
// chunks, 100-continue, broken clients, and the listening socket itself.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/extension_server/server_fixture.hpp"

namespace tavro::extension_server::testing {
namespace {

// extra holds whole header lines, each with its own CRLF; the blank line that ends the head is
// added here.
std::string get_token_request(const std::string& extra = "") {
  return "GET /token HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + kExtensionOrigin + "\r\n" + extra +
         "\r\n";
}

// framing says how the body is delimited, by Content-Length or by chunked coding, with each line
// ended by CRLF. The body isn't included; callers append it or send it later.
std::string extract_head(const std::string& framing) {
  return "POST /extract HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Authorization: Bearer " +
         kToken + "\r\n" + framing + "\r\n";
}

// All three requests leave in one send, so the server must keep the bytes it has read past the
// first one. Answers come in request order, and the 404 in the middle must not end the connection.
TEST(Http1Connection, ServesPipelinedRequestsOnOneConnection) {
  RunningServer server;
  RawConnection connection(server.port);
  connection.send(get_token_request() + "GET /x HTTP/1.1\r\nHost: h\r\n\r\n" + get_token_request());
  auto first = connection.read_answer();
  auto second = connection.read_answer();
  auto third = connection.read_answer();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, kToken);
  EXPECT_EQ(second->status, 404);
  EXPECT_EQ(third->status, 200);
  EXPECT_EQ(third->body, kToken);
}

TEST(Http1Connection, HeadAnswersLikeGetWithoutTheBody) {
  RunningServer server;
  RawConnection connection(server.port);
  // If the HEAD answer carried the token, the next answer would not parse.
  connection.send("HEAD /token HTTP/1.1\r\nHost: h\r\nOrigin: " + kExtensionOrigin + "\r\n\r\n" +
                  "GET /x HTTP/1.1\r\nHost: h\r\n\r\n");
  // Content-Length announces bytes that a HEAD answer leaves out, so the reader has to be told not
  // to wait for them.
  auto head = connection.read_answer(/*head=*/true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->headers["content-length"], "36");
  EXPECT_EQ(head->headers["access-control-allow-origin"], kExtensionOrigin);
  EXPECT_EQ(head->body, "");
  auto next = connection.read_answer();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 404);

  RawConnection forbidden(server.port);
  forbidden.send("HEAD /token HTTP/1.1\r\nHost: h\r\n\r\n");
  auto refused = forbidden.read_answer(true);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
}

TEST(Http2Connection, HeadAnswersLikeGetWithoutTheBody) {
  RunningServer server;
  Answer head = curl_request(Protocol::Http2, server.port, "HEAD", "/token",
                             {"Origin: " + kExtensionOrigin}, {});
  EXPECT_EQ(head.protocol, "2");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], "36");
  EXPECT_EQ(head.headers["access-control-allow-origin"], kExtensionOrigin);
  Answer refused = curl_request(Protocol::Http2, server.port, "HEAD", "/token", {}, {});
  EXPECT_EQ(refused.status, 403);
}

// Six streams mix accepted, refused and bodiless answers; each answer must match its own request
// by index, and just one page may reach the app, hence two calls.
TEST(Http2Connection, ServesSeveralStreamsOfOneConnectionAtOnce) {
  RunningServer server;
  const std::vector<std::pair<std::string, std::string>> origin = {{"origin", kExtensionOrigin}};
  auto answers = http2_exchange(
      server.port,
      {
          {"GET", "/token", origin},
          {"POST",
           "/extract",
           {{"content-type", "application/json"}, {"authorization", "Bearer " + kToken}},
           R"({"html":"over h2"})"},
          {"GET", "/token", origin},
          {"GET", "/x"},
          {"POST", "/extract", {{"content-type", "text/plain"}}, "x"},
          {"HEAD", "/token", origin},
      });
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[0].body, kToken);
  EXPECT_EQ(answers[1].status, 200);
  EXPECT_EQ(answers[2].body, kToken);
  EXPECT_EQ(answers[3].status, 404);
  EXPECT_EQ(answers[4].status, 415);
  EXPECT_EQ(answers[5].status, 200);
  EXPECT_EQ(answers[5].headers["content-length"], "36");
  EXPECT_EQ(answers[5].body, "");
  auto calls = server.app->run_main_loop();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].payload["html"], "over h2");
}

TEST(Http1Connection, ReadsBodiesUpToTheLimit) {
  RunningServer server;
  {
    RawConnection connection(server.port);
    connection.send(extract_head("Transfer-Encoding: chunked\r\n") +
                    chunked(R"({"html":"in chunks"})", 5));
    auto answer = connection.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    auto calls = server.app->run_main_loop();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].payload["html"], "in chunks");
  }
  {
    RawConnection connection(server.port);
    // The 11 bytes of JSON around the text put the body at 2,097,163 bytes, 11 over the limit.
    // Sent in chunks it has no declared length, so the excess can only be noticed while reading.
    std::string big = "{\"html\":\"" + std::string(2'097'152, 'a') + "\"}";
    connection.send(extract_head("Transfer-Encoding: chunked\r\n") + chunked(big, 65536));
    auto answer = connection.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(answer->body, "Failed to buffer the request body: length limit exceeded");
    EXPECT_TRUE(server.app->run_main_loop().empty());
  }
  {
    // Sent whole without waiting: the answer must still arrive, not a reset.
    RawConnection connection(server.port);
    std::string big = "{\"html\":\"" + std::string(2'097'152, 'a') + "\"}";
    connection.send(extract_head("Content-Length: " + std::to_string(big.size()) + "\r\n") + big);
    auto answer = connection.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(answer->headers["connection"], "close");
    EXPECT_TRUE(connection.closed_by_server());
  }
  {
    RawConnection connection(server.port);
    // zz is not a hex number, so the first chunk size can't be read. The answer must add a reason
    // behind the fixed text, which is what the length check demands.
    connection.send(extract_head("Transfer-Encoding: chunked\r\n") + "zz\r\nnot a chunk\r\n");
    auto answer = connection.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_TRUE(answer->body.starts_with("Failed to buffer the request body: ")) << answer->body;
    EXPECT_GT(answer->body.size(), std::string("Failed to buffer the request body: ").size());
  }
}

// Without a coding the server knows, the body's end is unknown: whatever
// follows must not be served as a request of its own.
TEST(Http1Connection, AnswersAnUnknownTransferCodingWith501AndServesNothingAfter) {
  RunningServer server;
  const std::string hidden = get_token_request();
  for (const char* framing : {
           "Transfer-Encoding: xchunked\r\nContent-Length: 0\r\n",
           "Transfer-Encoding: gzip\r\n",
           "Transfer-Encoding: gzip, chunked\r\n",
       }) {
    SCOPED_TRACE(framing);
    RawConnection connection(server.port);
    connection.send(extract_head(framing) + hidden);
    auto answer = connection.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 501);
    EXPECT_EQ(answer->headers["connection"], "close");
    EXPECT_FALSE(connection.read_answer());  // the hidden GET went unanswered
  }
  EXPECT_TRUE(server.app->run_main_loop().empty());
}

// The head goes out alone and the body follows once the interim 100 has been read; a server that
// waited for the body first would leave both sides waiting.
TEST(Http1Connection, AnswersExpectContinueBeforeTheBody) {
  RunningServer server;
  RawConnection connection(server.port);
  std::string body = R"({"html":"after continue"})";
  connection.send(extract_head(
      "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
  auto interim = connection.read_answer();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  connection.send(body);
  auto answer = connection.read_answer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(server.app->run_main_loop().size(), 2u);
}

// Three broken clients come and go while bystander stays open; afterwards both that old connection
// and a new HTTP/2 one must be served.
TEST(Connections, AFailingConnectionEndsOnlyItself) {
  RunningServer server;
  RawConnection bystander(server.port);  // open before the others fail

  RawConnection garbage(server.port);
  garbage.send("NOT HTTP AT ALL\x01\x02\r\n\r\n");
  EXPECT_TRUE(garbage.closed_by_server());

  RawConnection bad_http2(server.port);
  // A correct HTTP/2 preface, then bytes that form no valid frame: the first three alone read as a
  // length of 16,777,215.
  bad_http2.send(std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + std::string(64, '\xff'));
  EXPECT_TRUE(bad_http2.closed_by_server());

  {
    RawConnection leaver(server.port);
    // Declares 1000 bytes and sends 10, so the body is still incomplete when the client leaves;
    // the last check of the test shows that no page came of it.
    leaver.send(extract_head("Content-Length: 1000\r\n") + R"({"html":"x)");
  }  // gone half-way through its body

  bystander.send(get_token_request());
  auto answer = bystander.read_answer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(curl_request(Protocol::Http2, server.port, "GET", "/token",
                         {"Origin: " + kExtensionOrigin}, {})
                .body,
            kToken);
  EXPECT_TRUE(server.app->run_main_loop().empty());
}

TEST(Connections, ServesPostsConcurrentlyAndEmitsEachPage) {
  RunningServer server;
  constexpr int kPosts = 24;
  std::vector<std::thread> clients;
  // Sized before the threads start: each writes its own element, so no lock is needed, and nothing
  // is read until all have been joined.
  std::vector<int> statuses(kPosts);
  for (int i = 0; i < kPosts; ++i) {
    clients.emplace_back([&, i] {
      // Even numbers use HTTP/1.1 and odd ones HTTP/2, twelve each.
      Protocol protocol = i % 2 ? Protocol::Http2 : Protocol::Http1;
      statuses[i] =
          curl_request(protocol, server.port, "POST", "/extract",
                       {"Content-Type: application/json", "Authorization: Bearer " + kToken},
                       R"({"html":"page )" + std::to_string(i) + R"("})")
              .status;
    });
  }
  for (auto& client : clients) client.join();
  for (int status : statuses) EXPECT_EQ(status, 200);
  // A set, since the pages may arrive in any order; the texts page 0 to page 23 are distinct, so a
  // lost one shows in the size.
  std::set<std::string> pages;
  for (const auto& call : server.app->run_main_loop())
    if (call.what == "emit_all") pages.insert(call.payload["html"].get<std::string>());
  EXPECT_EQ(pages.size(), static_cast<std::size_t>(kPosts));
}

TEST(Connections, WritesNothingToStandardErrorPerRequest) {
  RunningServer server;
  StderrCapture capture;
  curl_request(Protocol::Http1, server.port, "POST", "/extract", {"Content-Type: text/plain"}, "x");
  curl_request(Protocol::Http2, server.port, "POST", "/extract", {"Content-Type: application/json"},
               "{");
  curl_request(Protocol::Http1, server.port, "GET", "/token", {}, {});
  {
    RawConnection garbage(server.port);
    garbage.send("\x16\x03\x01 not http\r\n\r\n");
    garbage.closed_by_server();
  }
  EXPECT_EQ(capture.text(), "");
}

// The server's listening socket, found among this process's descriptors by its
// port; -1 when there is none.
int find_listener(std::uint16_t port, std::uint32_t* address_out = nullptr) {
  // Works because the server runs inside this process. Descriptors that aren't sockets fail
  // getsockname and are passed over.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // Accepted connections have the same local port as the listener, so SO_ACCEPTCONN is what
    // tells them apart.
    int listening = 0;
    socklen_t flag_size = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
        address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_size) == 0 && listening) {
      if (address_out) *address_out = ntohl(address.sin_addr.s_addr);
      // Still the server's own descriptor: the caller may inspect it or shut it down but must not
      // close it.
      return fd;
    }
  }
  return -1;
}

TEST(Listener, IsLoopbackNonBlockingCloseOnExecWithAddressReuse) {
  RunningServer server;
  std::uint32_t address = 0;
  int listener = find_listener(server.port, &address);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(address, INADDR_LOOPBACK);
  EXPECT_TRUE(::fcntl(listener, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(listener, F_GETFL) & O_NONBLOCK);
  int value = 0;
  socklen_t size = sizeof value;
  ::getsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &value, &size);
  EXPECT_EQ(value, 1);
  ::getsockopt(listener, SOL_SOCKET, SO_REUSEPORT, &value, &size);
  // With SO_REUSEPORT on both sockets a second server could share the port instead of failing to
  // bind.
  EXPECT_EQ(value, 0);
}

// Shutting the listening socket down makes accepting fail for good.
TEST(Listener, WritesTheServerErrorLineWhenAcceptingFails) {
  RunningServer server;
  int listener = find_listener(server.port);
  ASSERT_GE(listener, 0);
  // Must begin before the shutdown, or the line could be written unseen.
  StderrCapture capture;
  ::shutdown(listener, SHUT_RDWR);
  std::string text;
  // Looks every 10 ms, 200 times at most, so a quick server ends the wait early and a silent one
  // costs about 2 s.
  for (int i = 0; i < 200 && text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = capture.so_far();
  }
  text = capture.text();
  EXPECT_TRUE(text.starts_with("[tavro] http server error: ")) << text;
  EXPECT_TRUE(text.ends_with("\n"));
  // The first line break must be the last character. For empty text both sides would be npos, so
  // the prefix check above is what catches silence.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line only: " << text;
}

}  // namespace
}  // namespace tavro::extension_server::testing

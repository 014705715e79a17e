// A second server on a port already served writes its line and goes on
// without serving, while the first keeps serving.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/extension_server/server_fixture.hpp"

namespace tavro::extension_server::testing {
namespace {

TEST(SecondInstance, WritesTheBindLineAndTheFirstKeepsServing) {
  RunningServer first;
  auto second_app = std::make_shared<FakeApp>(2);
  StderrCapture capture;
  run_extension_server(ExtensionServerState{second_app, "other-token"}, first.port);
  EXPECT_EQ(capture.text(), "[tavro] failed to bind port " + std::to_string(first.port) +
                                ": Address already in use\n");
  second_app->runtime().stop();

  Answer answer = curl_request(Protocol::Http1, first.port, "GET", "/token",
                               {"Origin: " + kExtensionOrigin}, {});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kToken);
}

// The real port, held here (or by a Tavro that runs already) so the server
// cannot have it. Runs under a CTest lock so it never holds the port while
// another test starts the program.
TEST(RealPort, BindFailureLineNamesPort11420) {
  int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(11420);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(holder, 1);

  auto app = std::make_shared<FakeApp>(2);
  StderrCapture capture;
  run_extension_server(ExtensionServerState{app, kToken});
  EXPECT_EQ(capture.text(), "[tavro] failed to bind port 11420: Address already in use\n");
  app->runtime().stop();
  ::close(holder);
}

}  // namespace
}  // namespace tavro::extension_server::testing

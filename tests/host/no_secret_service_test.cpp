// The secret commands and the set-up hook on a session bus without a working
// Secret Service.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/extension_token.hpp"
#include "host/on_app_setup.hpp"
#include "tests/host/command_call.hpp"
#include "tests/host/fake_app_services.hpp"
#include "tests/host/plain_only_secret_service.hpp"
#include "tests/host/private_bus.hpp"

namespace tavro::test {
namespace {

using nlohmann::json;

// Lives from the environment's SetUp to its TearDown; tests borrow it to put a fake service on the
// same bus.
PrivateBus* bus = nullptr;

class PrivateBusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    bus = new PrivateBus();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  }
  void TearDown() override {
    delete bus;
    bus = nullptr;
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

// One call of each secret command, all with valid arguments, so that a failure comes from the
// store. The value "sk-never-sent" is a marker to search for in error texts.
const std::pair<const char*, json> kSecretCalls[] = {
    {"get_secret", {{"key", "anthropicKey"}}},
    {"set_secret", {{"key", "anthropicKey"}, {"value", "sk-never-sent"}}},
    {"delete_secret", {{"key", "anthropicKey"}}},
};

// Searching backwards from position 0 can match only at the start. A text shorter than the prefix
// gives npos, hence false.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

TEST(NoSecretServiceTest, EveryCommandRejectsAsAPlatformFailure) {
  for (const auto& [name, args] : kSecretCalls) {
    SCOPED_TRACE(name);
    Answer answer = call_command(name, args);
    EXPECT_TRUE(answer.handled);
    EXPECT_TRUE(answer.answered);
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(starts_with(answer.payload, "Platform secure storage failure: ")) << answer.payload;
    EXPECT_EQ(answer.payload.find("sk-never-sent"), std::string::npos);
  }
}

TEST(NoSecretServiceTest, EachStartMakesANewToken) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  shell::AppHandle app = std::make_shared<FakeAppServices>();
  // The hook has no result to check; the test would fail if it threw.
  host::on_app_setup(app);  // returns despite the missing store

  std::string first = host::extension_token();
  std::string second = host::extension_token();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
  EXPECT_NE(first, second);
}

TEST(NoSecretServiceTest, ServiceOfferingOnlyPlainSessionsGetsNoSecret) {
  PlainOnlySecretService plain_only(bus->address());

  for (const auto& [name, args] : kSecretCalls) {
    SCOPED_TRACE(name);
    Answer answer = call_command(name, args);
    EXPECT_FALSE(answer.ok);
    // The outer prefix is the same as without any service; "Crypto error: " shows that the service
    // was reached but no encrypted session came about.
    EXPECT_TRUE(starts_with(answer.payload, "Platform secure storage failure: Crypto error: "))
        << answer.payload;
  }
  // The encrypted session was asked for and refused; nothing else was sent.
  for (const std::string& call : plain_only.calls())
    EXPECT_TRUE(starts_with(call, "OpenSession(")) << call;
  // The loop above also passes on an empty list, so this proves that the service was asked at all.
  EXPECT_NE(plain_only.calls().size(), 0u);
  EXPECT_EQ(plain_only.calls().front(), "OpenSession(dh-ietf1024-sha256-aes128-cbc-pkcs7)");
}

// The bus notices a closed connection a moment after the client has closed it.
bool disconnects(PlainOnlySecretService& service, const std::string& unique_name) {
  // Polls up to 100 times with 10 ms between, so it gives up after about a second.
  for (int i = 0; i < 100; ++i) {
    if (!service.is_connected(unique_name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(NoSecretServiceTest, EachOperationUsesAConnectionOfItsOwnAndClosesIt) {
  PlainOnlySecretService plain_only(bus->address());
  // GLib hands out one shared session connection per process. Its name is the one that no secret
  // operation may use.
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(shared, nullptr);
  const std::string shared_name = g_dbus_connection_get_unique_name(shared);

  std::set<std::string> seen;
  for (const auto& [name, args] : kSecretCalls) {
    SCOPED_TRACE(name);
    // The list grows over the whole test, so this call's entries start at the old size. If the
    // first command sent two requests, the second one's begin at index 2.
    std::size_t before = plain_only.senders().size();
    (void)call_command(name, args);
    auto senders = plain_only.senders();
    ASSERT_GT(senders.size(), before);
    // Both session requests of one operation come over one connection.
    for (std::size_t i = before; i < senders.size(); ++i) EXPECT_EQ(senders[i], senders[before]);
    EXPECT_NE(senders[before], shared_name);
    EXPECT_TRUE(disconnects(plain_only, senders[before]));
    seen.insert(senders[before]);
  }
  // A bus does not give out a unique name twice, so three names for three commands mean that no
  // connection was used again.
  EXPECT_EQ(seen.size(), std::size(kSecretCalls));
  g_object_unref(shared);
}

}  // namespace
}  // namespace tavro::test

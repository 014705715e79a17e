// The secret commands and the extension token when the keyring is locked and
// its unlock prompt cannot be answered (no prompter on this bus).

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/extension_token.hpp"
#include "tests/host/command_call.hpp"
#include "tests/host/private_bus.hpp"
#include "tests/host/private_keyring.hpp"
#include "tests/host/raw_secret_service.hpp"

namespace tavro::test {
namespace {

using nlohmann::json;

class LockedKeyringEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    bus = std::make_unique<PrivateBus>();
    // Clients find the session bus through this variable, so it has to be set before the first
    // secret command runs.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  }
  void TearDown() override { bus.reset(); }

  static inline std::unique_ptr<PrivateBus> bus;
};

// Registration must happen before RUN_ALL_TESTS, which the initialiser of a namespace-scope
// constant ensures. GoogleTest then owns the environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LockedKeyringEnvironment);

const Attributes kStored{{"service", "com.tavro.app"}, {"username", "openaiKey"}};

// Each test gets a keyring of its own, stored into and then locked.
class LockedKeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyring = std::make_unique<PrivateKeyring>(LockedKeyringEnvironment::bus->address());
    // Storing has to come before locking: the tests need an existing item, and a locked collection
    // would refuse to take it.
    Answer stored = call_command("set_secret", {{"key", "openaiKey"}, {"value", "sk-kept"}});
    ASSERT_TRUE(stored.ok) << stored.payload;
    lock_collection(default_collection_path());
  }
  void TearDown() override { keyring.reset(); }

  std::unique_ptr<PrivateKeyring> keyring;
};

TEST_F(LockedKeyringTest, DismissedUnlockRejectsEveryCommandAndChangesNothing) {
  const std::pair<const char*, json> calls[] = {
      {"get_secret", {{"key", "openaiKey"}}},
      {"set_secret", {{"key", "openaiKey"}, {"value", "sk-other"}}},
      {"delete_secret", {{"key", "openaiKey"}}},
      // No item yet: creating one needs the locked collection.
      {"set_secret", {{"key", "googleKey"}, {"value", "g"}}},
  };
  for (const auto& [name, args] : calls) {
    // The inner brackets build a std::string first; without them the code would try to add two
    // char pointers.
    SCOPED_TRACE(name + (" " + args.dump()));
    Answer answer = call_command(name, args);
    ASSERT_TRUE(answer.handled);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload,
              "Couldn't access platform secure storage: Secret Service: unlock prompt was "
              "dismissed");
  }
  // One path shows that the delete removed nothing and the set added no second item. Looking up
  // paths does not ask for the locked secrets.
  EXPECT_EQ(find_raw_item_paths(kStored).size(), 1u);
  EXPECT_TRUE(
      find_raw_item_paths({{"service", "com.tavro.app"}, {"username", "googleKey"}}).empty());
}

TEST_F(LockedKeyringTest, TokenIsNewForEachStartWhileTheStoreStaysLocked) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::string first = host::extension_token();
  // Each call stands for one start. The locked store can neither supply a token nor keep the first
  // one, so the second call has to make another.
  std::string second = host::extension_token();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace tavro::test

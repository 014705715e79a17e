// The secret-store commands against the session's real gnome-keyring.

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/host/command_call.hpp"
#include "tests/host/raw_secret_service.hpp"

namespace tavro::test {
namespace {

using nlohmann::json;

class SecretCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    account = std::string("test-") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
              std::to_string(getpid());
    delete_raw_items(ours());
  }
  void TearDown() override { delete_raw_items(ours()); }

  Attributes ours() const { return {{"service", "com.tavro.app"}, {"username", account}}; }

  std::string account;
};

void expect_null(const Answer& answer) {
  EXPECT_TRUE(answer.handled);
  EXPECT_TRUE(answer.ok) << answer.payload;
  EXPECT_EQ(answer.payload, "null");
}

TEST_F(SecretCommandsTest, RoundTripGetSetGetDeleteGet) {
  const std::string secret = "sk-ant-ünïcode\nsecond line";

  expect_null(call_command("get_secret", {{"key", account}}));
  expect_null(call_command("set_secret", {{"key", account}, {"value", secret}}));

  Answer got = call_command("get_secret", {{"key", account}});
  ASSERT_TRUE(got.ok) << got.payload;
  EXPECT_EQ(json::parse(got.payload), json(secret));

  expect_null(call_command("delete_secret", {{"key", account}}));
  expect_null(call_command("get_secret", {{"key", account}}));
  EXPECT_TRUE(find_raw_items(ours()).empty());
}

TEST_F(SecretCommandsTest, DeleteOfNeverStoredAccountIsNull) {
  expect_null(call_command("delete_secret", {{"key", account}}));
}

TEST_F(SecretCommandsTest, StoredItemHasTheAddressLabelAndContentType) {
  expect_null(call_command("set_secret", {{"key", account}, {"value", "v1"}}));

  auto items = find_raw_items(ours());
  ASSERT_EQ(items.size(), 1u);
  RawItem item = items[0];
  // gnome-keyring itself adds the generic schema's name to items it has read
  // back from its file, which another test's write can make it do at any time.
  if (auto schema = item.attributes.find("xdg:schema");
      schema != item.attributes.end() && schema->second == "org.freedesktop.Secret.Generic")
    item.attributes.erase(schema);
  EXPECT_EQ(item.attributes, (Attributes{{"service", "com.tavro.app"},
                                         {"username", account},
                                         {"target", "default"},
                                         {"application", "libsecret"}}));
  EXPECT_EQ(item.label.rfind(account + "@com.tavro.app:default (libsecret v", 0), 0u) << item.label;
  EXPECT_EQ(item.label.back(), ')');
  EXPECT_EQ(item.content_type, "text/plain");
  EXPECT_EQ(item.secret, "v1");
  EXPECT_EQ(item.path.rfind(default_collection_path() + "/", 0), 0u) << item.path;
}

TEST_F(SecretCommandsTest, SetTwiceLeavesOneItemWithTheSecondValue) {
  expect_null(call_command("set_secret", {{"key", account}, {"value", "first"}}));
  expect_null(call_command("set_secret", {{"key", account}, {"value", "second"}}));

  auto items = find_raw_items(ours());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "second");
}

TEST_F(SecretCommandsTest, ItemWithoutTargetIsFoundUpdatedAndDeleted) {
  create_raw_item(ours(), "planted by another client", "legacy");

  Answer got = call_command("get_secret", {{"key", account}});
  ASSERT_TRUE(got.ok) << got.payload;
  EXPECT_EQ(json::parse(got.payload), json("legacy"));

  // The single match gets the new secret; no second item appears.
  expect_null(call_command("set_secret", {{"key", account}, {"value", "renewed"}}));
  auto items = find_raw_items(ours());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "renewed");
  EXPECT_EQ(items[0].attributes.count("target"), 0u);

  expect_null(call_command("delete_secret", {{"key", account}}));
  EXPECT_TRUE(find_raw_items(ours()).empty());
}

TEST_F(SecretCommandsTest, ItemWithTargetWinsOverOneWithout) {
  create_raw_item(ours(), "without target", "old");
  Attributes with_target = ours();
  with_target["target"] = "default";
  create_raw_item(with_target, "with target", "current");

  Answer got = call_command("get_secret", {{"key", account}});
  ASSERT_TRUE(got.ok) << got.payload;
  EXPECT_EQ(json::parse(got.payload), json("current"));
}

TEST_F(SecretCommandsTest, TwoMatchingItemsFailEveryCommandWithoutShowingSecrets) {
  Attributes with_target = ours();
  with_target["target"] = "default";
  std::string first = create_raw_item(with_target, "one", "secret-one");
  std::string second = create_raw_item(with_target, "two", "secret-two");

  for (const auto& [name, args] :
       {std::pair{"get_secret", json{{"key", account}}},
        std::pair{"set_secret", json{{"key", account}, {"value", "third"}}},
        std::pair{"delete_secret", json{{"key", account}}}}) {
    SCOPED_TRACE(name);
    Answer answer = call_command(name, args);
    ASSERT_TRUE(answer.handled);
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload.rfind("Entry is matched by 2 credentials: ", 0), 0u) << answer.payload;
    EXPECT_NE(answer.payload.find(first), std::string::npos) << answer.payload;
    EXPECT_NE(answer.payload.find(second), std::string::npos) << answer.payload;
    EXPECT_EQ(answer.payload.find("secret-"), std::string::npos) << answer.payload;
  }
  // Nothing was changed or removed.
  auto items = find_raw_items(ours());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_NE(items[0].secret, "third");
  EXPECT_NE(items[1].secret, "third");
}

TEST_F(SecretCommandsTest, NonUtf8SecretIsRefused) {
  Attributes with_target = ours();
  with_target["target"] = "default";
  create_raw_item(with_target, "binary", std::string("\xff\xfe\x00k", 4));

  Answer got = call_command("get_secret", {{"key", account}});
  ASSERT_FALSE(got.ok);
  EXPECT_EQ(got.payload, "Data is not UTF-8 encoded");
}

TEST_F(SecretCommandsTest, SecretWithNulByteRoundTrips) {
  const std::string secret("a\0b", 3);
  expect_null(call_command("set_secret", {{"key", account}, {"value", secret}}));
  Answer got = call_command("get_secret", {{"key", account}});
  ASSERT_TRUE(got.ok) << got.payload;
  EXPECT_EQ(json::parse(got.payload).get<std::string>(), secret);
}

TEST_F(SecretCommandsTest, AccountWithNulIsRefusedRatherThanCutShort) {
  Answer answer =
      call_command("set_secret", {{"key", account + std::string("\0x", 2)}, {"value", "v"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload.rfind("Platform secure storage failure: ", 0), 0u) << answer.payload;
  EXPECT_TRUE(find_raw_items(ours()).empty());
}

TEST(SecretCommandsEmptyAccount, EmptyAccountIsAnAccountLikeAnyOther) {
  const Attributes empty{{"service", "com.tavro.app"}, {"username", ""}};
  delete_raw_items(empty);
  expect_null(call_command("set_secret", {{"key", ""}, {"value", "x"}}));
  Answer got = call_command("get_secret", {{"key", ""}});
  EXPECT_EQ(got.payload, "\"x\"");
  expect_null(call_command("delete_secret", {{"key", ""}}));
  EXPECT_TRUE(find_raw_items(empty).empty());
}

}  // namespace
}  // namespace tavro::test

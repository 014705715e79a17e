// The set-up hook's extension token against the session's real gnome-keyring.

#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "host/extension_token.hpp"
#include "host/on_app_setup.hpp"
#include "tests/host/fake_app_services.hpp"
#include "tests/host/raw_secret_service.hpp"

namespace tavro::test {
namespace {

const Attributes kTokenItem{{"service", "com.tavro.app"}, {"username", "extension_token"}};
// The Secret Service finds items that hold at least the attributes asked for, so a search with the
// two attributes of kTokenItem also finds items created with this third one.
const Attributes kTokenItemWithTarget{
    {"service", "com.tavro.app"}, {"username", "extension_token"}, {"target", "default"}};

// Accepts lower-case version 4 UUIDs only: the third group starts with 4, the fourth with 8, 9, a
// or b. The upper-case UUID below would fail here.
bool is_uuid_text(const std::string& text) {
  static const std::regex form(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(text, form);
}

std::vector<std::string> stored_tokens() {
  std::vector<std::string> secrets;
  for (const RawItem& item : find_raw_items(kTokenItem)) secrets.push_back(item.secret);
  return secrets;
}

class AppSetupTest : public ::testing::Test {
 protected:
  // The keyring outlives the test, so a token left by an earlier run would turn a first start into
  // a later one.
  void SetUp() override { delete_raw_items(kTokenItem); }
  void TearDown() override { delete_raw_items(kTokenItem); }

  // One start of the program, as far as the hook sees it.
  void start() { host::on_app_setup(app); }

  shell::AppHandle app = std::make_shared<FakeAppServices>();
};

TEST_F(AppSetupTest, FirstStartStoresATokenThatLaterStartsKeep) {
  start();
  auto first = stored_tokens();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(is_uuid_text(first[0])) << first[0];

  start();
  // Comparing the whole list also catches a second item stored beside the first.
  EXPECT_EQ(stored_tokens(), first);
  EXPECT_EQ(host::extension_token(), first[0]);
}

struct StoredCase {
  const char* what;
  std::string stored;
  bool kept;
};

TEST_F(AppSetupTest, StoredTextIsUsedUnlessItCannotServe) {
  const StoredCase cases[] = {
      {"empty text", "", false},
      {"not UTF-8", std::string("\xff\xfe", 2), false},
      {"not a UUID", "my own token, not a uuid", true},
      {"upper-case UUID", "0F8FAD5B-D9CB-469F-A165-70867728950E", true},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.what);
    delete_raw_items(kTokenItem);
    create_raw_item(kTokenItemWithTarget, "token", c.stored);

    start();
    auto after = stored_tokens();
    // A replaced token has to overwrite the unusable item, not join it: two matching items would
    // make later reads fail.
    ASSERT_EQ(after.size(), 1u);
    if (c.kept) {
      EXPECT_EQ(after[0], c.stored);
      EXPECT_EQ(host::extension_token(), c.stored);
    } else {
      EXPECT_TRUE(is_uuid_text(after[0])) << after[0];
      EXPECT_EQ(host::extension_token(), after[0]);
    }
  }
}

TEST_F(AppSetupTest, UnreadableStoreStillGivesAFreshTokenEachStart) {
  // Two matching items: reading fails and so does storing, which is ignored.
  create_raw_item(kTokenItemWithTarget, "one", "a");
  create_raw_item(kTokenItemWithTarget, "two", "b");

  start();
  std::string first = host::extension_token();
  std::string second = host::extension_token();
  EXPECT_TRUE(is_uuid_text(first)) << first;
  EXPECT_TRUE(is_uuid_text(second)) << second;
  // With nothing readable and nothing stored, each call makes its own token; one cached in the
  // process would come back twice and fail here.
  EXPECT_NE(first, second);
  EXPECT_EQ(stored_tokens().size(), 2u);
}

}  // namespace
}  // namespace tavro::test

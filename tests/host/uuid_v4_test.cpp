#include "host/uuid_v4.hpp"

#include <cerrno>
#include <cstring>
#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace tavro::host {
namespace {

TEST(UuidV4Test, VersionAndVariantBitsOverwriteTheRandomOnes) {
  UuidBytes zeros{};
  UuidBytes ones;
  ones.fill(0xff);
  UuidBytes counting;
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 17);

  EXPECT_EQ(uuid_v4_text(zeros), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(uuid_v4_text(counting), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(UuidV4Test, SystemSourceGivesDistinctLowerCaseVersion4Texts) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string text = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

int failing_source(void*, std::size_t) {
  return ENOSYS;
}

TEST(UuidV4DeathTest, FailingRandomSourceEndsTheProcess) {
  const std::string expected =
      std::string("could not retrieve random bytes for uuid: ") + std::strerror(ENOSYS);
  EXPECT_EXIT(new_uuid_v4(failing_source), ::testing::ExitedWithCode(101), expected);
}

}  // namespace
}  // namespace tavro::host

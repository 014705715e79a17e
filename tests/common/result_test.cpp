// TRY hands a failure on unchanged and stops at it; asking a Result for the
// side it does not hold stops the program with a text that names the mistake.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/result.hpp"

namespace tavro {
namespace {

Result<std::unique_ptr<int>> boxed(int n) {
  if (n < 0) return make_error("negative: " + std::to_string(n));
  return std::make_unique<int>(n);
}

Result<int> doubled(int n, std::vector<int>& seen) {
  std::unique_ptr<int> box = TRY(boxed(n));
  seen.push_back(*box);
  return *box * 2;
}

Status both(int a, int b, std::vector<int>& seen) {
  TRY(doubled(a, seen));
  TRY(doubled(b, seen));
  return Ok{};
}

TEST(ResultTest, TryGivesTheValueOrReturnsTheFirstError) {
  std::vector<int> seen;
  auto value = doubled(21, seen);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 42);

  seen.clear();
  Status failed = both(-1, 2, seen);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "negative: -1");
  EXPECT_TRUE(seen.empty()) << "nothing after the failing step runs";

  seen.clear();
  failed = both(3, -4, seen);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "negative: -4");
  EXPECT_EQ(seen, std::vector<int>{3});
}

TEST(ResultTest, TryHandsOnTheKindOfError) {
  auto missing = []() -> Result<int> { return make_error("gone", ErrorKind::NotFound); };
  auto through = [&]() -> Status {
    TRY(missing());
    return Ok{};
  };
  Status passed = through();
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.error_kind(), ErrorKind::NotFound);
  EXPECT_EQ(Status(make_error("plain")).error_kind(), ErrorKind::Failure);
}

TEST(ResultDeathTest, AskingForTheSideNotHeldStopsWithItsName) {
  EXPECT_DEATH((void)Result<int>(7).error(), "error\\(\\) of a Result that holds a value");
  EXPECT_DEATH((void)Result<int>(make_error("no")).value(),
               "value\\(\\) of a Result that holds an error");
  EXPECT_DEATH((void)*Status(make_error("no")), "value\\(\\) of a Result that holds an error");
}

}  // namespace
}  // namespace tavro

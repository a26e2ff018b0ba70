#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace ravo {
namespace {

Result<int> half(int x) {
  if (x % 2 != 0) return Error::format("{} is odd", x);
  return x / 2;
}

Result<int> quarter(int x) {
  int h = TRY(half(x));
  return TRY(half(h));
}

Result<void> check_even(int x) {
  TRY(half(x));
  return ok();
}

TEST(Result, TryPropagatesTheFirstErrorUnchanged) {
  EXPECT_EQ(*quarter(8), 2);
  EXPECT_EQ(quarter(6).error(), "3 is odd");
  EXPECT_EQ(quarter(7).error(), "7 is odd");
  EXPECT_TRUE(check_even(4).ok());
  EXPECT_EQ(check_even(5).error(), "5 is odd");
}

TEST(Result, HoldsMoveOnlyValues) {
  Result<std::unique_ptr<int>> r = std::make_unique<int>(7);
  ASSERT_TRUE(r.ok());
  auto p = r.release_value();
  EXPECT_EQ(*p, 7);
}

TEST(Result, ConvertsCompatibleValues) {
  Result<std::string> r = "text";
  EXPECT_EQ(*r, "text");
  Result<std::string> e = Error("bad");
  EXPECT_EQ(e.error(), "bad");
  EXPECT_EQ(e.value_or("fallback"), "fallback");
}

}  // namespace
}  // namespace ravo

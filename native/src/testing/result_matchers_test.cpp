/*
 * Runs the matchers on small Results with and without a value. Two tests cover which Results match
 * and what text a mismatch prints, the latter through explain, which calls MatchAndExplain
 * directly so that no expectation has to fail.
 */
#include "testing/result_matchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace ravo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

Result<int> parse(bool good) {
  if (good) return 7;
  return Error("invalid port `x`");
}

Result<void> save(bool good) {
  if (good) return ok();
  return Error("write failed: No such file or directory (os error 2)");
}

// What a failed expectation prints, read through the matcher's own explanation.
template <typename M, typename R>
std::string explain(const M& matcher, const R& value) {
  ::testing::StringMatchResultListener listener;
  ::testing::Matcher<const R&>(matcher).MatchAndExplain(value, &listener);
  // Holds only what the matcher wrote to the listener; whether it matched is dropped.
  return listener.str();
}

TEST(ResultMatchers, MatchValuesAndVoidResultsAlike) {
  EXPECT_THAT(parse(true), IsOk());
  EXPECT_THAT(save(true), IsOk());
  EXPECT_THAT(parse(false), Not(IsOk()));
  EXPECT_THAT(parse(false), HasError("invalid port `x`"));
  EXPECT_THAT(save(false), HasErrorThat(HasSubstr("(os error 2)")));
  // HasError compares the whole text, so a mere beginning of the error does not match.
  EXPECT_THAT(parse(false), Not(HasError("invalid port")));
  EXPECT_THAT(parse(true), Not(HasError("invalid port `x`")));
}

TEST(ResultMatchers, AFailureNamesTheErrorText) {
  EXPECT_EQ(explain(IsOk(), parse(false)), "which is the error \"invalid port `x`\"");
  EXPECT_EQ(explain(HasError("other"), save(false)),
            "which is the error \"write failed: No such file or directory (os error 2)\"");
  // With no error text to compare, a success is reported as such.
  EXPECT_EQ(explain(HasError("x"), parse(true)), "which is a success");
}

}  // namespace
}  // namespace ravo::testing

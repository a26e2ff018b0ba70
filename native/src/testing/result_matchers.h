// GoogleTest matchers for Result<T>, so that a failed expectation says what
// the error was instead of "Value of: r.ok() Actual: false".
//
//   EXPECT_THAT(save(path), IsOk());
//   EXPECT_THAT(parse_port("x"), HasError("invalid port `x`"));
//   EXPECT_THAT(read(path), HasErrorThat(testing::HasSubstr("(os error 2)")));
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>

#include "common/result.h"

namespace ravo::testing {

namespace detail {

template <typename R>
concept ResultLike = requires(const R& r) {
  { r.ok() } -> std::convertible_to<bool>;
  { r.error() } -> std::convertible_to<const std::string&>;
};

class IsOkMatcher {
 public:
  using is_gtest_matcher = void;

  template <ResultLike R>
  bool MatchAndExplain(const R& result, ::testing::MatchResultListener* listener) const {
    if (result.ok()) return true;
    *listener << "which is the error \"" << result.error() << "\"";
    return false;
  }

  void DescribeTo(std::ostream* os) const { *os << "is a success"; }
  void DescribeNegationTo(std::ostream* os) const { *os << "is an error"; }
};

class HasErrorMatcher {
 public:
  using is_gtest_matcher = void;

  explicit HasErrorMatcher(::testing::Matcher<const std::string&> text) : text_(std::move(text)) {}

  template <ResultLike R>
  bool MatchAndExplain(const R& result, ::testing::MatchResultListener* listener) const {
    if (result.ok()) {
      *listener << "which is a success";
      return false;
    }
    *listener << "which is the error \"" << result.error() << "\"";
    return text_.Matches(result.error());
  }

  void DescribeTo(std::ostream* os) const {
    *os << "is an error whose text ";
    text_.DescribeTo(os);
  }
  void DescribeNegationTo(std::ostream* os) const {
    *os << "is a success or an error whose text ";
    text_.DescribeNegationTo(os);
  }

 private:
  ::testing::Matcher<const std::string&> text_;
};

}  // namespace detail

// Matches a Result that holds a value; a failure prints the error text.
inline detail::IsOkMatcher IsOk() { return {}; }

// Matches a Result whose error text is exactly `text`.
inline detail::HasErrorMatcher HasError(const std::string& text) {
  return detail::HasErrorMatcher(::testing::Eq(text));
}

// Matches a Result whose error text satisfies `matcher` (HasSubstr, StartsWith, ...).
inline detail::HasErrorMatcher HasErrorThat(::testing::Matcher<const std::string&> matcher) {
  return detail::HasErrorMatcher(std::move(matcher));
}

}  // namespace ravo::testing

/*
 * Checks parsing and ordering together, since most cases compare two parsed strings through one
 * helper that reduces the result to a sign. The remaining cases look at the normalised text and at
 * the exact refusal message.
 */
#include "updater/release_version.h"

#include <gtest/gtest.h>

namespace ravo::updater {
namespace {

// -1, 0 or 1.
int order(std::string_view a, std::string_view b) {
  auto c = compare_versions(parse_release_version(a).value(), parse_release_version(b).value());
  // `std::strong_ordering` can only be compared with a literal 0, so it is turned into an int that
  // the gtest macros can compare and print.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// "0.3.0-alpha" is newer because the minor number decides before the pre-release is looked at.
// "0.2.764+b5" compares equal and "0.2.764-rc.1" lower, so neither counts as newer.
TEST(ReleaseVersionTest, OrdersAgainstTheRunningVersion) {
  struct Case {
    std::string_view candidate;
    bool newer;
  };
  for (const Case& c : std::initializer_list<Case>{{"0.2.765", true},
                                                   {"v0.2.765", true},
                                                   {"desktop-v0.2.765", true},
                                                   {"desktop-0.2.765", true},
                                                   {"0.3.0-alpha", true},
                                                   {"0.2.764", false},
                                                   {"0.2.764+b5", false},
                                                   {"0.2.764-rc.1", false},
                                                   {"0.2.700", false},
                                                   {"0.1.999", false}}) {
    EXPECT_EQ(order(c.candidate, "0.2.764") > 0, c.newer) << c.candidate;
  }
}

TEST(ReleaseVersionTest, PrecedenceRules) {
  EXPECT_GT(order("0.10.0", "0.9.9"), 0);
  EXPECT_GT(order("1.0.0", "0.99.99"), 0);
  EXPECT_EQ(order("1.0.0+a", "1.0.0+b"), 0);
  // The SemVer 2.0 example chain, each below the next.
  std::vector<std::string_view> chain = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                         "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                         "1.0.0-rc.1",  "1.0.0"};
  // Only neighbours are compared. "beta.2" before "beta.11" would fail if numeric identifiers were
  // compared as plain text.
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    EXPECT_LT(order(chain[i], chain[i + 1]), 0) << chain[i] << " < " << chain[i + 1];
  }
  // The patch number here is the largest that fits in 64 bits.
  EXPECT_GT(order("0.2.18446744073709551615", "0.2.9"), 0);
}

TEST(ReleaseVersionTest, NormalisedFormDropsOnlyThePrefixes) {
  EXPECT_EQ(parse_release_version("desktop-v0.2.765").value().normalised, "0.2.765");
  EXPECT_EQ(parse_release_version("v1.2.3-rc.1+b7").value().normalised, "1.2.3-rc.1+b7");
}

TEST(ReleaseVersionTest, RefusesWhatIsNotSemver) {
  // "0.2.-1" is cut at the hyphen, which leaves "0.2." with an empty third field. The twenty nines
  // do not fit in 64 bits, and "vv0.2.3" keeps one "v" because only one is stripped.
  for (std::string_view text :
       {"0.2", "01.2.3", "0.2.x", "", "v", "0.2.3.4", "0.2.3-", "0.2.3-01", "0.2.3+", "0.2.3-a..b",
        "vv0.2.3", "0.2.-1", "0.2.99999999999999999999", "0.2.3-é"}) {
    auto v = parse_release_version(text);
    ASSERT_FALSE(v.ok()) << text;
    EXPECT_EQ(v.error(), fmt::format("invalid version `{}`: expected major.minor.patch", text));
  }
}

}  // namespace
}  // namespace ravo::updater

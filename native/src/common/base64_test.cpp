/*
 * Pins down the base64 decoder's results and error texts, then checks it against the encoder. The
 * first test uses a fixed table, the second round-trips pseudo-random bytes, and the third tries
 * every short text over a small alphabet and requires whatever is accepted to re-encode to itself.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace ravo {
namespace {

struct DecodeCase {
  std::string input;
  std::string expected;  // the bytes, or the reason when `fails`
  bool fails;
};

TEST(Base64Decode, CheckOrderDecidesTheReason) {
  // "a\nbc\n" has five bytes, so the stray-last-byte check reports offset 4 before the body loop
  // can see offset 1. In "-WJjZ" the last byte is a valid symbol, so the body loop reports offset
  // 0. In "YWJjYR==" the R has value 17, whose low four bits are not zero, and its offset is 4 + 2
  // - 1 = 5.
  const DecodeCase cases[] = {
      {"", "", false},
      {"YQ==", "a", false},
      {"YWI=", "ab", false},
      {"YWJj", "abc", false},
      {"YWJjZA==", "abcd", false},
      {"+/+/", "\xfb\xff\xbf", false},
      {"YQ", "Invalid padding", true},
      {"YQ=", "Invalid padding", true},
      {"QUJDRA", "Invalid padding", true},
      {"YWI", "Invalid padding", true},
      {"YR==", "Invalid last symbol 82, offset 1.", true},
      {"YWJ=", "Invalid last symbol 74, offset 2.", true},
      {"YWJjYR==", "Invalid last symbol 82, offset 5.", true},
      {"Q", "Invalid input length: 1", true},
      {"QUJDR", "Invalid input length: 5", true},
      // A stray last byte is reported before an earlier bad one.
      {"YWJj\nZGVm", "Invalid symbol 10, offset 4.", true},
      {"a\nbc\n", "Invalid symbol 10, offset 4.", true},
      {"-WJjZ", "Invalid symbol 45, offset 0.", true},
      {"YWJj-", "Invalid symbol 45, offset 4.", true},
      {"====", "Invalid symbol 61, offset 0.", true},
      {"Y===", "Invalid symbol 61, offset 1.", true},
      {"YQ=A", "Invalid symbol 61, offset 2.", true},
      {"YQ===", "Invalid symbol 61, offset 2.", true},
      {"YQ==YQ==", "Invalid symbol 61, offset 2.", true},
      {"YW-j", "Invalid symbol 45, offset 2.", true},
      {"YW_j", "Invalid symbol 95, offset 2.", true},
      {"YWJj YWJj", "Invalid symbol 32, offset 4.", true},
      {"YQ==\n", "Invalid symbol 10, offset 4.", true},
      // Anything after padding is reported at the first "=".
      {"YWJjYQ=\n", "Invalid symbol 61, offset 6.", true},
      {"\xc3\xa9", "Invalid symbol 195, offset 0.", true},
      {std::string("YQ\0=", 4), "Invalid symbol 0, offset 2.", true},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.input);
    Result<std::string> r = base64_decode(c.input);
    if (c.fails) {
      // The streamed text is evaluated only when the assertion fails, so value() is reached only
      // for a result that holds bytes.
      ASSERT_FALSE(r.ok()) << "decoded to " << r.value().size() << " bytes";
      EXPECT_EQ(r.error(), c.expected);
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, c.expected);
    }
  }
}

TEST(Base64, EncodesEveryLengthAndRoundTrips) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("a"), "YQ==");
  EXPECT_EQ(base64_encode("ab"), "YWI=");
  EXPECT_EQ(base64_encode("abc"), "YWJj");
  // The length argument keeps the leading zero byte. The 16 bits split into 0, 15 and 60 (with two
  // zero bits added), which are A, P and 8.
  EXPECT_EQ(base64_encode(std::string("\0\xff", 2)), "AP8=");

  // The fixed seed gives the same bytes on every run, and the lengths cover all three remainders
  // modulo 3, so each padding form is exercised.
  std::mt19937 rng(7);
  for (std::size_t len = 0; len < 200; ++len) {
    std::string bytes(len, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    std::string text = base64_encode(bytes);
    Result<std::string> back = base64_decode(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, bytes);
  }
}

TEST(Base64Decode, AcceptsOnlyCanonicalTexts) {
  // Every text of up to three symbols from a small alphabet with the
  // troublesome bytes: accepted exactly when it is what the encoder writes.
  const std::string symbols = "AQgw/=-\n";
  std::vector<std::string> texts = {""};
  for (int length = 1; length <= 4; ++length) {
    // New texts are gathered here because appending to `texts` inside the loop over it could
    // invalidate the loop's iterators. The size test extends only the previous round's texts, so
    // none is made twice.
    std::vector<std::string> longer;
    for (const std::string& t : texts)
      if (t.size() == static_cast<std::size_t>(length - 1))
        for (char s : symbols) longer.push_back(t + s);
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  int accepted = 0;
  for (const std::string& t : texts) {
    Result<std::string> r = base64_decode(t);
    if (!r.ok()) continue;
    ++accepted;
    EXPECT_EQ(base64_encode(*r), t);
  }
  // Refused texts are skipped above, so a decoder that refused nearly everything would otherwise
  // pass.
  EXPECT_GT(accepted, 10);
}

}  // namespace
}  // namespace ravo

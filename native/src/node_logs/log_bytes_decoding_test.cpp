/*
 * Holds the fast UTF-8 check to the common checker's answers, on chosen and on random bytes, and
 * checks when decoding copies.
 */
#include "node_logs/log_bytes_decoding.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <random>

namespace ravo::node_logs {
namespace {

// The expected value is the common checker's own answer, so the rows state no verdict. The last
// row puts a lone lead byte right after one full eight-byte block.
TEST(LogBytesDecoding, FastCheckAgreesWithTheCommonDecoder) {
  const std::vector<std::string> rows = {
      "",
      "plain ascii text that is longer than eight bytes",
      "caf\xC3\xA9 in the middle of ascii text",
      "\xE2\x80\xA6(\xE6\x88\xAA\xE6\x96\xAD)",
      "\xF0\x9F\x98\x80 emoji",
      "truncated at the end \xE2\x80",
      "lone continuation \x80 byte",
      "overlong \xC0\xAF slash",
      "overlong three \xE0\x80\xAF",
      "surrogate \xED\xA0\x80",
      "above the limit \xF4\x90\x80\x80",
      "\xFF",
      "12345678\xC3",
  };
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    EXPECT_EQ(is_valid_log_utf8(row), is_valid_utf8(row));
  }
  // The fixed seed makes a failure repeatable. Lengths run from 0 to 39, which covers inputs with
  // no full block and with several.
  std::mt19937 rng(5);
  const char alphabet[] = "abc \n\x80\xBF\xC2\xC3\xE0\xE2\xED\xF0\xF4\xFF";
  for (int i = 0; i < 20000; ++i) {
    std::string s(rng() % 40, ' ');
    // The minus one leaves out the literal's closing NUL.
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    ASSERT_EQ(is_valid_log_utf8(s), is_valid_utf8(s)) << ::testing::PrintToString(s);
  }
}

TEST(LogBytesDecoding, ValidBytesAreUsedAsTheyAre) {
  const std::string valid = "ok \xC3\xA9\n";
  std::string storage;
  const std::string_view text = decode_log_bytes(valid, storage);
  EXPECT_EQ(text.data(), valid.data());  // no copy
  EXPECT_TRUE(storage.empty());
  // The literal is split because a hex escape would otherwise take the following b as another
  // digit.
  EXPECT_EQ(decode_log_bytes("a\xFF"
                             "b",
                             storage),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace ravo::node_logs

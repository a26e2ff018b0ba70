/*
 * Feeds the decoder chunk by chunk and compares the joined output, which covers sequences split
 * between calls, broken ones and one left open at the end.
 */
#include "common/utf8_stream_decoder.h"

#include <gtest/gtest.h>

namespace ravo {
namespace {

std::string decode_chunks(const std::vector<std::string>& chunks) {
  Utf8StreamDecoder decoder;
  std::string out;
  for (const auto& c : chunks) decoder.decode(c, out);
  decoder.finish(out);
  return out;
}

TEST(Utf8StreamDecoder, Chunks) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string expected;
  };
  // In the overlong row C0 and AF cannot start a sequence, ED refuses A0, and A0 and 80 then fail
  // on their own: five replacements for five bytes.
  std::vector<Case> cases = {
      {"ascii", {"ab", "c"}, "abc"},
      {"split euro sign", {"\xE2", "\x82", "\xAC"}, "\xE2\x82\xAC"},
      {"split four-byte", {"\xF0\x9F", "\x98\x80!"}, "\xF0\x9F\x98\x80!"},
      {"lone continuation", {"a\x80z"}, "a" + r + "z"},
      {"breaking byte is processed again", {"\xE2\x82", "A"}, r + "A"},
      {"maximal subpart gives one replacement",
       {"\xF0\x9F\x98", "\xF0\x9F\x98\x80"},
       r + "\xF0\x9F\x98\x80"},
      {"overlong and surrogate lead", {"\xC0\xAF\xED\xA0\x80"}, r + r + r + r + r},
      {"unfinished at end", {"ok\xE2\x82"}, "ok" + r},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_chunks(c.chunks), c.expected) << c.what;
}

}  // namespace
}  // namespace ravo

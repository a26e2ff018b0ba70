/*
 * Checks the helpers of common/text.h, mostly with tables of byte strings and the result each must
 * give. Many inputs sit at an edge: the last valid code point beside the first invalid one, or a
 * character just outside a class. One test instead feeds pseudo-random byte strings to
 * to_lossy_utf8 and compares the outcome with nlohmann's own replacement. The tests share no state
 * and can run in any order.
 */
#include "common/text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace ravo {
namespace {

TEST(Utf8Validity, RejectsEveryIllFormedKind) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9", true},
      {"\xe4\xb8\x8b\xe8\xbd\xbd", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\x80", false},              // lone continuation
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xc3", false},  // truncated
      {"a\xe4\xb8", false},
      {"\xff", false},
  };
  // The bytes are printed through PrintToString because many cases are not valid text and would be
  // unreadable in a raw failure message.
  for (const Case& c : cases)
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(TrimWhiteSpace, ByCodePointAtBothEnds) {
  struct Case {
    std::string in, out;
  };
  // Several literals are split before a letter because a hex escape takes in every hex digit that
  // follows: "\x85a" would be read as one oversized escape, not as byte 85 and then "a".
  const Case cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a \r\n", "a"},
      {"\xc2\x85"
       "a"
       "\xc2\xa0",
       "a"},  // U+0085, U+00A0
      {"\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a"
       "a"
       "\xe3\x80\x80",
       "a"},  // 1680, 2000, 200A / 3000
      {"\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f"
       "a",
       "a"},  // 2028, 2029, 202F, 205F
      {"\xe2\x80\x8b"
       "a"
       "\xe2\x80\x8b",
       "\xe2\x80\x8b"
       "a"
       "\xe2\x80\x8b"},      // U+200B is not White_Space
      {"\x01 a", "\x01 a"},  // control, not white space
      {" \xa0"
       "a",
       "\xa0"
       "a"},                 // a lone A0 byte is not U+00A0
      {"a \x85", "a \x85"},  // nor a lone 85 byte U+0085
      {"   ", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trim_white_space(c.in), c.out) << ::testing::PrintToString(c.in);
  // is_blank must agree with the trimming above: U+3000 counts as white space, and an empty string
  // is blank too.
  EXPECT_TRUE(is_blank(" \xe3\x80\x80\t"));
  EXPECT_TRUE(is_blank(""));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(RemoveControlCharacters, ByCodePoint) {
  // The explicit length 7 carries the embedded NUL into the string; without it the text would end
  // after "b". The bytes are a, 07, b, 00, c, 1f, 7f, and the three letters remain.
  EXPECT_EQ(remove_control_characters(std::string("a\x07"
                                                  "b\0c\x1f\x7f",
                                                  7)),
            "abc");
  // U+0080 and U+009F are the two ends of the C1 range and go; U+00A0 lies just past it and stays.
  EXPECT_EQ(remove_control_characters("x\xc2\x80y\xc2\x9fz\xc2\xa0"), "xyz\xc2\xa0");
  // Invalid bytes are no characters: kept, never mistaken for C1 controls.
  EXPECT_EQ(remove_control_characters("\x85\x9f"), "\x85\x9f");
  // Byte 8b falls in the range 80 to 9f but here belongs to a three-byte character, so a filter
  // working byte by byte would damage it. The tab, a C0 control, goes.
  EXPECT_EQ(remove_control_characters("\xe4\xb8\x8b\t"), "\xe4\xb8\x8b");
}

TEST(LossyUtf8, OneReplacementPerMaximalInvalidSubsequence) {
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xef\xbf\xbd";
  EXPECT_EQ(to_lossy_utf8("ok \xc3\xa9"), "ok \xc3\xa9");
  EXPECT_EQ(to_lossy_utf8("a\xffz"), "a" + r + "z");
  EXPECT_EQ(to_lossy_utf8("\xe4\xb8z"), r + "z");       // truncated 3-byte: one
  // After e0 a valid second byte starts at a0, so 80 already breaks the sequence. The e0 stands
  // alone, and 80 and af are then lone continuation bytes, which makes three.
  EXPECT_EQ(to_lossy_utf8("\xe0\x80\xaf"), r + r + r);  // overlong: each byte
  EXPECT_EQ(to_lossy_utf8("\xed\xa0\x80"), r + r + r);  // surrogate
  EXPECT_EQ(to_lossy_utf8("\xf0\x9f\x98"), r);          // truncated at the end
  // The second c3 ends the first, broken sequence but must not be swallowed with it, since it
  // starts a valid character.
  EXPECT_EQ(to_lossy_utf8("\xc3\xc3\xa9"), r + "\xc3\xa9");
}

TEST(LossyUtf8, AgreesWithTheJsonWriter) {
  // Answers are dumped with nlohmann's replace handler; a path made lossy by
  // us must read the same as the same bytes replaced by the writer.
  const unsigned char pool[] = {'a',  0x80, 0x9f, 0xbf, 0xc2, 0xc3, 0xe0, 0xe4, 0xed,
                                0xef, 0xf0, 0xf4, 0xf5, 0xff, 0xa0, 0x90, 0x8f};
  // The fixed seed yields the same inputs on each run, so a failure can be reproduced.
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 6, enough for a whole four-byte character with broken bytes next to
    // it.
    std::string bytes(rng() % 7, '\0');
    for (char& b : bytes) b = static_cast<char>(pool[rng() % sizeof pool]);
    // This dump uses the strict default handler, which throws on invalid UTF-8, so it also demands
    // that our output is well formed.
    std::string ours = nlohmann::json(to_lossy_utf8(bytes)).dump();
    std::string theirs =
        nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // ASSERT stops at the first mismatch instead of reporting thousands of rounds.
    ASSERT_EQ(ours, theirs) << ::testing::PrintToString(bytes);
    ASSERT_TRUE(is_valid_utf8(to_lossy_utf8(bytes)));
  }
}

TEST(EqualsIgnoreAsciiCase, FoldsOnlyAscii) {
  EXPECT_TRUE(equals_ignore_ascii_case("Content-Type", "content-TYPE"));
  EXPECT_FALSE(equals_ignore_ascii_case("abc", "abcd"));
  EXPECT_FALSE(equals_ignore_ascii_case("\xc3\xa9", "\xc3\x89"));  // é / É
  // These two differ only in bit 0x20, just as "A" and "a" do, so folding by that bit without a
  // letter check would make them equal.
  EXPECT_FALSE(equals_ignore_ascii_case("[", "{"));
}

TEST(IsAsciiDigits, OnlyPlainDigitsAndNeverEmpty) {
  struct Case {
    std::string_view text;
    bool digits;
  };
  // "/" and ":" are the ASCII neighbours of "0" and "9" and catch a range check that is off by
  // one.
  for (const Case& c :
       {Case{"0", true}, Case{"0123456789", true}, Case{"", false}, Case{"+1", false},
        Case{"-1", false}, Case{" 1", false}, Case{"1 ", false}, Case{"1.2", false},
        Case{"\xd9\xa1", false} /* ARABIC-INDIC DIGIT ONE */, Case{"/", false}, Case{":", false}}) {
    EXPECT_EQ(is_ascii_digits(c.text), c.digits) << ::testing::PrintToString(std::string(c.text));
  }
}

TEST(QuotedValueExcerpt, CutsAfter200CharactersOnACharacterBoundary) {
  const std::string e_acute = "\xc3\xa9";
  auto repeat = [](const std::string& unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  struct Case {
    std::string name;
    std::string value;
    std::string excerpt;
  };
  // The ellipsis appears just where something was cut: 200 characters come back whole, 201 do not.
  // In the byte 200 case the two-byte character is the 200th and fills bytes 200 and 201, so it
  // must be kept whole.
  const std::vector<Case> cases = {
      {"short", "abc", "abc"},
      {"empty", "", ""},
      {"exactly 200", repeat("a", 200), repeat("a", 200)},
      {"201 ASCII", repeat("a", 201), repeat("a", 200) + "\u2026"},
      {"two-byte characters", repeat(e_acute, 300), repeat(e_acute, 200) + "\u2026"},
      {"a character across byte 200", repeat("a", 199) + e_acute + "zz",
       repeat("a", 199) + e_acute + "\u2026"},
      {"invalid bytes count one each", repeat("\xff", 250), repeat("\xff", 200) + "\u2026"},
      {"10 MB", std::string(10 * 1024 * 1024, 'x'), repeat("x", 200) + "\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_value_excerpt(c.value), c.excerpt) << c.name;
}

}  // namespace
}  // namespace ravo

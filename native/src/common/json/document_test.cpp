// The positioned tree and the syntax fault texts.
#include "common/json/document.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace ravo::json {
namespace {

// A fault is tested as one whole string, so its wording, line and column are all fixed together;
// changing a message in the parser means changing its rows here.
TEST(Parse, SyntaxFaultsUseOurOwnWordsAndPositions) {
  struct Row {
    std::string text;
    std::string error;
  };
  const Row rows[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\xC3", "EOF while parsing a string at line 1 column 2"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"x", "expected value at line 1 column 1"},
      {"trux", "expected value at line 1 column 4"},
      {"1.x", "expected value at line 1 column 3"},
      {"[1,]", "expected value at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"({"a":1,})", "key must be a string at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n\n}", "trailing characters at line 3 column 1"},
      {"01", "trailing characters at line 1 column 2"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                   "column 3"},
      {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\uD800x")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"{\"a\":\n  [1,\n   2\n   3]}", "expected `,` or `]` at line 4 column 4"},
      {"/* comment */ 1", "expected value at line 1 column 1"},
      {std::string(129, '['), "recursion limit exceeded at line 1 column 129"},
  };
  for (const Row& row : rows) {
    auto doc = parse(row.text);
    // A row that parses ends the test here, before error() is asked for; a wrong message is
    // recorded and the loop goes on.
    ASSERT_FALSE(doc.ok()) << row.text;
    EXPECT_EQ(doc.error(), row.error) << row.text;
  }
}

TEST(Parse, SyntaxFaultsNeverQuoteTheInput) {
  auto doc = parse(R"({"token":"secret-TOKEN-123" oops})");
  ASSERT_FALSE(doc.ok());
  // Comparing the whole message shows that neither the string value nor the stray word gets into
  // it. The value's closing quote is byte 27 and a space follows, so column 29 is the `o` of
  // `oops`.
  EXPECT_EQ(doc.error(), "expected `,` or `}` at line 1 column 29");
}

// These sit at the edges of what is accepted: a byte order mark, white space around the value, a
// surrogate pair, an escaped NUL, empty keys, and exactly 128 open containers, the deepest nesting
// allowed.
TEST(Parse, AcceptsWellFormedTexts) {
  for (const std::string& text : std::vector<std::string>{
           "0", "-0", "  null\r\n", "\xEF\xBB\xBF{}", R"("\ud83d\ude00 é \u0000")",
           std::string(128, '[') + std::string(128, ']'), R"({"":{"":[[],{}]}})"}) {
    auto doc = parse(text);
    EXPECT_TRUE(doc.ok()) << text << ": " << (doc.ok() ? "" : doc.error());
  }
}

TEST(Parse, ObjectsKeepEveryMemberInOrder) {
  auto doc = parse(R"({"a":1,"b":{"c":[true,false]},"a":"again"})");
  ASSERT_TRUE(doc.ok());
  const Node& root = doc->root();
  ASSERT_EQ(root.kind(), Kind::object);
  // Members are counted, not nodes: the tree has 11 nodes, as each key is a node too and nested
  // values follow their container directly.
  EXPECT_EQ(root.size(), 3u);
  std::vector<std::string> keys;
  std::vector<Kind> kinds;
  // Each step jumps over the value's whole subtree. The value of `b` spans 5 nodes (object, key
  // `c`, array, true, false), so the next key read is the second `a`, not `c`. The value pointer
  // needs no null check because the parse succeeded.
  for (const Member m : root.members()) {
    keys.emplace_back(m.key);
    kinds.push_back(m.value->kind());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::integer, Kind::object, Kind::string}));
  // The increment moves from the first `a` to `b`, and the leading `*` applies last, to the
  // member's value pointer.
  const Node& b = *(++root.members().begin()).operator*().value;
  const Node& c = *(*b.members().begin()).value;
  ASSERT_EQ(c.kind(), Kind::array);
  std::vector<bool> flags;
  for (const Node& e : c.elements()) flags.push_back(e.boolean());
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

TEST(Parse, NumbersKeepTheirSignAndRawLiteral) {
  // The first two literals are the largest unsigned and the smallest signed 64-bit integers. The
  // third is one past the unsigned limit, so it becomes floating and its exact digits survive only
  // in number_text().
  auto doc = parse("[18446744073709551615, -9223372036854775808, 18446744073709551616, 1.50, "
                   "-1e-2, 7]");
  ASSERT_TRUE(doc.ok());
  std::vector<const Node*> e;
  // The pointers stay usable because the nodes belong to `doc`, which outlives the vector.
  for (const Node& n : doc->root().elements()) e.push_back(&n);
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0]->kind(), Kind::integer);
  EXPECT_EQ(e[0]->unsigned_value(), 18446744073709551615u);
  // The sign is checked first because signed_value() and unsigned_value() read the same union
  // member storage.
  EXPECT_TRUE(e[1]->is_negative());
  EXPECT_EQ(e[1]->signed_value(), INT64_MIN);
  EXPECT_EQ(e[2]->kind(), Kind::floating);
  EXPECT_EQ(e[2]->number_text(), "18446744073709551616");
  EXPECT_EQ(e[3]->number_text(), "1.50");
  EXPECT_DOUBLE_EQ(e[3]->floating_value(), 1.5);
  EXPECT_EQ(e[4]->number_text(), "-1e-2");
  EXPECT_EQ(e[5]->unsigned_value(), 7u);
}

// nlohmann's token buffer holds the locale's decimal point; the literal we
// keep must be the one in the text.
TEST(Parse, RawLiteralsIgnoreTheNumericLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale() call may overwrite the string it returned.
  std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
  auto doc = parse("[2.5]");
  // The locale is restored before the first assertion: a failing ASSERT returns at once and would
  // leave the comma locale set for later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(doc.ok());
  const Node& n = *doc->root().elements().begin();
  EXPECT_EQ(n.number_text(), "2.5");
  EXPECT_DOUBLE_EQ(n.floating_value(), 2.5);
}

TEST(Parse, OffsetsPointJustAfterEachToken) {
  const std::string text = "[12 , \"ab\", {\"k\" : null} ]";
  auto doc = parse(text);
  ASSERT_TRUE(doc.ok());
  const Node& root = doc->root();
  // An offset is the count of bytes up to the token's end. `12` ends at 3, although the space
  // after it must be read to know the number is over; `"ab"` ends at 10, and the inner object
  // counts from its opening bracket, 13.
  EXPECT_EQ(root.offset(), 1u);
  EXPECT_EQ(root.close_offset(), text.size());
  std::vector<std::uint32_t> offsets;
  for (const Node& n : root.elements()) offsets.push_back(n.offset());
  EXPECT_EQ(offsets, (std::vector<std::uint32_t>{3, 10, 13}));
  const Member m = *(std::next(root.elements().begin(), 2))->members().begin();
  EXPECT_EQ(m.key_offset, 16u);
  EXPECT_EQ(m.value->offset(), 23u);
  // A number at the very end has no look-ahead byte after it.
  auto last = parse("12");
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->root().offset(), 2u);
}

TEST(Parse, LargeArraysStayCompact) {
  std::string text = "[";
  for (int i = 0; i < 100000; ++i) text += (i ? "," : "") + std::to_string(i);
  text += "]";
  auto doc = parse(text);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->root().size(), 100000u);
  // One node for the array and one for each number; the commas and digits add none.
  EXPECT_EQ(doc->node_count(), 100001u);
  std::uint64_t sum = 0;
  for (const Node& n : doc->root().elements()) sum += n.unsigned_value();
  // The sum is 99999 * 100000 / 2, which does not fit 32 bits.
  EXPECT_EQ(sum, 4999950000u);
}

TEST(Position, CountsBytesOnTheCurrentLine) {
  EXPECT_EQ(position_at("", 0), (Position{1, 0}));
  EXPECT_EQ(position_at("ab\ncd", 2), (Position{1, 2}));
  EXPECT_EQ(position_at("ab\ncd", 3), (Position{2, 0}));
  EXPECT_EQ(position_at("ab\r\ncd", 6), (Position{2, 2}));
  EXPECT_EQ(position_at("é\n", 2), (Position{1, 2}));
}

}  // namespace
}  // namespace ravo::json

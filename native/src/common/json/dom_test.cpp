// Writing JSON and turning a tree into a DOM.
#include "common/json/dom.h"

#include "common/json/document.h"

#include <gtest/gtest.h>

namespace ravo::json {
namespace {

TEST(Dump, PrettyIsTwoSpacesWithoutAFinalNewline) {
  nlohmann::ordered_json v = {{"schemaVersion", 1}, {"host", "127.0.0.1"}};
  EXPECT_EQ(dump_pretty(v), "{\n  \"schemaVersion\": 1,\n  \"host\": \"127.0.0.1\"\n}");
  EXPECT_EQ(dump_compact(v), R"({"schemaVersion":1,"host":"127.0.0.1"})");
  // The plain json type sorts its keys, so `a` comes out first although `b` was inserted first.
  nlohmann::json sorted = {{"b", 1}, {"a", 2}};
  EXPECT_EQ(dump_compact(sorted), R"({"a":2,"b":1})");
}

TEST(Dump, InvalidUtf8BecomesReplacementCharacters) {
  nlohmann::ordered_json v = std::string("a\xFF"
                                         "b\xC3");
  // The lone lead byte at the end is replaced just like the byte that is never valid; EF BF BD is
  // U+FFFD in UTF-8.
  EXPECT_EQ(dump_compact(v), "\"a\xEF\xBF\xBD"
                             "b\xEF\xBF\xBD\"");
  EXPECT_EQ(dump_pretty(nlohmann::ordered_json::array({std::string("\xFE")})),
            "[\n  \"\xEF\xBF\xBD\"\n]");
}

TEST(ToOrderedJson, AgreesWithNlohmannsOwnParser) {
  const std::string text =
      R"({"z":[1,-2,3.5,18446744073709551616,true,null,"s\n"],"a":{"k":1,"k":2},"m":{}})";
  auto doc = parse(text);
  ASSERT_TRUE(doc.ok());
  const auto ours = to_ordered_json(doc->root());
  const auto theirs = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(ours, theirs);
  // Equality alone is too weak for numbers, since nlohmann treats 1 and 1.0 as equal; the written
  // text tells them apart.
  EXPECT_EQ(dump_compact(ours), dump_compact(theirs));
}

}  // namespace
}  // namespace ravo::json

/*
 * Feeds short source texts to quoted_includes and compares the headers and line numbers it lists,
 * in order. Most texts set a directive near a comment or literal that could hide it or be taken
 * for one.
 */
#include "module_arrows/quoted_includes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ravo::module_arrows {
namespace {

using Found = std::vector<std::pair<std::string, int>>;

// Turns the results into pairs, which compare with == while QuotedInclude defines no comparison.
Found found(std::string_view source) {
  Found out;
  for (const QuotedInclude& include : quoted_includes(source)) {
    out.emplace_back(include.header, include.line);
  }
  return out;
}

TEST(QuotedIncludes, ListsDirectivesOutsideCommentsAndLiterals) {
  struct Case {
    const char* what;
    const char* source;
    Found expected;
  };
  const std::vector<Case> cases = {
      {"quoted and system",
       "#include <vector>\n#include \"common/result.h\"\n",
       {{"common/result.h", 2}}},
      {"spaces around the hash",
       "  #  include   \"a/b.h\"\n\t# include \"c.h\"\n",
       {{"a/b.h", 1}, {"c.h", 2}}},
      {"a trailing comment", "#include \"a.h\"  // why\n", {{"a.h", 1}}},
      {"a line comment", "// #include \"a.h\"\n#include \"b.h\"\n", {{"b.h", 2}}},
      {"a block comment over lines", "/*\n#include \"a.h\"\n*/\n#include \"b.h\"\n", {{"b.h", 4}}},
      {"a comment before the hash", "/* note */ #include \"a.h\"\n", {{"a.h", 1}}},
      {"not first on its line", "int x; #include \"a.h\"\n", {}},
      {"a raw string with a source in it",
       "auto s = R\"cpp(\n#include \"a.h\"\n)cpp\";\n#include \"b.h\"\n",
       {{"b.h", 4}}},
      {"a prefixed raw string",
       "auto s = u8R\"(\n#include \"a.h\"\n)\";\n#include \"b.h\"\n",
       {{"b.h", 4}}},
      // A glob in a string must not open a comment that hides what follows.
      {"a comment opener in a string",
       "auto g = \"testing/*.cpp\";\n#include \"b.h\"\n",
       {{"b.h", 2}}},
      {"a quote in a character", "char q = '\"';\n#include \"b.h\"\n", {{"b.h", 2}}},
      {"an escaped quote in a string",
       "auto s = \"say \\\"/*\\\"\";\n#include \"b.h\"\n",
       {{"b.h", 2}}},
      {"a digit separator", "int n = 1'000;\n#include \"b.h\"\n", {{"b.h", 2}}},
      {"another directive", "#include_next \"a.h\"\n#define X \"b.h\"\n", {}},
      {"no closing quote", "#include \"a.h\n#include \"b.h\"\n", {{"b.h", 2}}},
  };
  for (const Case& c : cases) {
    // An empty `expected` means that nothing may be listed, as for #include_next.
    EXPECT_EQ(found(c.source), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace ravo::module_arrows

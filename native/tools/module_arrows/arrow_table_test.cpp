/*
 * Tests parse_arrow_table and the lookups on its result with small documents written in place. One
 * test reads a good table and checks its rows, line numbers and permissions; the other runs a list
 * of malformed documents and compares the error messages. Both lean on a helper that wraps rows in
 * markers, fence and heading, so the expected line numbers depend on its exact layout.
 */
#include "module_arrows/arrow_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravo::module_arrows {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A document whose table has `rows` (one a line), prose around it.
std::string document(const std::string& rows) {
  return "# Architecture\n"
         "\n"
         "<!-- module-arrows:begin -->\n"
         "```\n"
         "module        may include\n" +
         rows +
         "```\n"
         "<!-- module-arrows:end -->\n"
         "\n"
         "More prose.\n";
}

TEST(ParseArrowTable, ReadsRowsTestOnlyArrowsAndLines) {
  auto table = parse_arrow_table(document("common        -\n"
                                          "common/json   common\n"
                                          "\n"
                                          "storage       common common/json\n"
                                          "profiles      common storage (common/json)\n"));
  // The fatal checks here and below end the test before a failed result, a missing row or a null
  // pointer is used.
  ASSERT_TRUE(table.ok()) << table.error();
  ASSERT_EQ(table->rows.size(), 4u);
  EXPECT_TRUE(table->rows[0].arrows.empty());
  EXPECT_EQ(table->rows[1].module, "common/json");
  EXPECT_EQ(table->rows[2].line, 9);

  const ModuleRow* profiles = table->find("profiles");
  ASSERT_NE(profiles, nullptr);
  EXPECT_THAT(profiles->arrows, ElementsAre("common", "storage"));
  EXPECT_THAT(profiles->test_arrows, ElementsAre("common/json"));
  // The same target is refused to ordinary code and allowed to test code, which also keeps the
  // plain arrows such as `storage`.
  EXPECT_FALSE(profiles->allows("common/json"));
  EXPECT_TRUE(profiles->allows_in_tests("common/json"));
  EXPECT_TRUE(profiles->allows_in_tests("storage"));
  EXPECT_EQ(table->find("app"), nullptr);
}

TEST(ParseArrowTable, RefusesAMalformedTable) {
  struct Case {
    const char* what;
    std::string document;
    const char* error;
  };
  const std::string good_rows = "common   -\n";
  const std::vector<Case> cases = {
      {"no markers", "```\nmodule may include\ncommon -\n```\n", "no module arrows"},
      {"end before begin", "<!-- module-arrows:end -->\n<!-- module-arrows:begin -->\n",
       "no module arrows"},
      {"no fence",
       "<!-- module-arrows:begin -->\nmodule may include\ncommon -\n"
       "<!-- module-arrows:end -->\n",
       "line 2: the table is not fenced"},
      {"fence not closed",
       "<!-- module-arrows:begin -->\n```\nmodule may include\ncommon -\n"
       "<!-- module-arrows:end -->\n",
       "line 5: the table's fence is not"},
      {"text after the fence",
       "<!-- module-arrows:begin -->\n```\nmodule may include\n"
       "common -\n```\nstray\n<!-- module-arrows:end -->\n",
       "line 6: text after"},
      {"no heading",
       "<!-- module-arrows:begin -->\n```\ncommon -\n```\n"
       "<!-- module-arrows:end -->\n",
       "line 3: the table's heading"},
      {"no rows", document(""), "the table has no rows"},
      {"a row naming nothing", document(good_rows + "storage\n"),
       "line 7: the row of storage names nothing"},
      {"`-` and names", document(good_rows + "storage - common\n"),
       "line 7: the row of storage has `-` and names besides"},
      {"an unknown module", document(good_rows + "storage common comon\n"),
       "line 7: storage names comon, which has no row"},
      {"an unknown test-only module", document(good_rows + "storage common (testing)\n"),
       "line 7: storage names testing, which has no row"},
      {"a repeated row", document(good_rows + "common -\n"),
       "line 7: common has a row already (line 6)"},
      {"a row naming itself", document(good_rows + "storage common storage\n"),
       "line 7: storage names itself"},
      {"a name twice", document(good_rows + "storage common (common)\n"),
       "line 7: the row of storage names common twice"},
      {"a module with a trailing slash", document("common/ -\n"),
       "line 6: `common/` is not a module"},
      {"an arrow with a comma", document(good_rows + "storage common,\n"),
       "line 7: `common,` in the row of storage is not a module"},
      {"an unclosed parenthesis", document(good_rows + "storage (common\n"),
       "line 7: `(common` in the row of storage is not a module"},
  };
  // `what` is printed on failure to tell the cases apart. A document that is wrongly accepted
  // stops the loop, as it has no error to compare, while a wrong message lets the remaining cases
  // run.
  for (const Case& c : cases) {
    auto table = parse_arrow_table(c.document);
    ASSERT_FALSE(table.ok()) << c.what;
    EXPECT_THAT(table.error(), HasSubstr(c.error)) << c.what;
  }
}

}  // namespace
}  // namespace ravo::module_arrows

// The interface's unit tests run in V8 with its own ICU, the product page in
// JavaScriptCore with the system's: Date.parse, the collation of names and
// the regular expressions' newer forms need not agree. The cases the unit
// tests check for Hub times, name order and deliverables are checked again
// here, in the real page, from the same file.
#include "app/main_window_test_fixture.h"

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

namespace ravo {
namespace {

using nlohmann::json;

json engine_cases() {
  std::ifstream in(RAVO_PAGE_ENGINE_CASES);
  std::ostringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), nullptr, false);
}

class PageEngineGuiTest : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(cases_.is_discarded()) << "unreadable " << RAVO_PAGE_ENGINE_CASES;
    ASSERT_NO_FATAL_FAILURE(open_main());
  }

  const json cases_ = engine_cases();
};

// Each Hub text's strict ISO form, as the interface rewrites it, parses to
// the same time here as in the unit tests (NaN being no time, 0). The page
// need not share the unit tests' zone: a form read as local time shows.
TEST_F(PageEngineGuiTest, StrictIsoFormsOfHubTimesParseAsInTheUnitTests) {
  const json& rows = cases_.at("hubTimes");
  json forms = json::array();
  for (const json& row : rows) forms.push_back(row.at("iso"));
  const std::string out =
      eval("return " + forms.dump() +
           ".map((iso) => { const ms = Date.parse(iso); return Number.isNaN(ms) ? 0 : ms; });");
  const json parsed = json::parse(out, nullptr, false);
  ASSERT_TRUE(parsed.is_array() && parsed.size() == rows.size()) << out;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(parsed[i], rows[i].at("ms"))
        << "Hub text " << rows[i].at("text") << " as " << rows[i].at("iso");
  }
}

TEST_F(PageEngineGuiTest, TheSharedCollatorOrdersNamesAsInTheUnitTests) {
  const json& order = cases_.at("localeOrder");
  const std::string out = eval("return " + order.at("input").dump() +
                               ".slice().sort(new Intl.Collator('zh-CN').compare);");
  EXPECT_EQ(json::parse(out, nullptr, false), order.at("expected")) << out;
}

// The numbers a finished task's reply is read for: its pull requests, and
// task references after no letter, digit or slash. The page's engine must
// support the lookbehind and the Unicode classes, and find what V8 finds.
TEST_F(PageEngineGuiTest, DeliverablePatternsFindTheNumbersTheUnitTestsFind) {
  const json& patterns = cases_.at("deliverablePatterns");
  const json& rows = cases_.at("deliverables");
  json texts = json::array();
  for (const json& row : rows) texts.push_back(row.at("text"));
  const std::string out = eval(
      "const p = " + patterns.dump() +
      ";\n"
      "const found = (text, key) => [...text.matchAll(new RegExp(p[key].source, p[key].flags))]"
      ".map((m) => m[1] ?? m[2]);\n"
      "return " +
      texts.dump() + ".map((text) => ({pr: found(text, 'pr'), taskRef: found(text, 'taskRef')}));");
  const json found = json::parse(out, nullptr, false);
  ASSERT_TRUE(found.is_array() && found.size() == rows.size()) << out;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(found[i].at("pr"), rows[i].at("pr")) << rows[i].at("text");
    EXPECT_EQ(found[i].at("taskRef"), rows[i].at("taskRef")) << rows[i].at("text");
  }
}

}  // namespace
}  // namespace ravo

#endif

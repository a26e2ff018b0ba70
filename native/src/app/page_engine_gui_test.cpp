// The interface's unit tests run in V8 with its own ICU, the product page in
// JavaScriptCore with the system's: Date.parse, the collation of names and
// the regular expressions' newer forms need not agree. The cases the unit
// tests check for Hub times, name order and deliverables are checked again
// here, in the real page, from the same file.
#include "app/main_window_test_fixture.h"

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// How many pixels of the view's top-left `w` × `h` are close to `rgb`.
int pixels_like(WebKitWebView* view, platform::gtk::GtkMainLoop& loop, uint32_t rgb, int w, int h) {
  struct State {
    bool done = false;
    uint32_t rgb;
    int w, h, count = 0;
  } state{false, rgb, w, h};
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<State*>(data);
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (surface != nullptr) {
          cairo_surface_flush(surface);
          const int stride = cairo_image_surface_get_stride(surface);
          const unsigned char* data = cairo_image_surface_get_data(surface);
          const int h = std::min(s->h, cairo_image_surface_get_height(surface));
          const int w = std::min(s->w, cairo_image_surface_get_width(surface));
          auto near = [](uint32_t a, uint32_t b, int shift) {
            return std::abs(static_cast<int>((a >> shift) & 255) -
                            static_cast<int>((b >> shift) & 255)) < 40;
          };
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
              if (near(px, s->rgb, 16) && near(px, s->rgb, 8) && near(px, s->rgb, 0)) ++s->count;
            }
          }
          cairo_surface_destroy(surface);
        }
        s->done = true;
      },
      &state);
  loop.run_until([&] { return state.done; }, 10000);
  return state.count;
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

// The rules editor's find paints its matches through the engine's highlight
// registry where the page has one, and falls back to mark elements only
// where it has none. This engine has the registry, and it paints a range it
// holds in the style of the find's current match.
TEST_F(PageEngineGuiTest, TheHighlightRegistryPaintsARegisteredRange) {
  ASSERT_EQ(eval("return 'highlights' in CSS && typeof Highlight === 'function';"), "true");
  ASSERT_EQ(eval(R"js(
    const style = document.createElement('style');
    style.textContent = '::highlight(rules-find-current) { background-color: #ff0000; color: #00ff00; }';
    document.head.append(style);
    const box = document.createElement('div');
    box.style.cssText = 'position:fixed;left:0;top:0;width:600px;height:300px;z-index:2147483647;' +
      'background:#0000ff;color:#ffffff;font:40px/1.2 sans-serif;padding:20px;';
    box.textContent = 'find this rule, find this rule, find this rule';
    document.body.append(box);
    const range = new Range();
    range.setStart(box.firstChild, 0);
    range.setEnd(box.firstChild, 20);
    CSS.highlights.set('rules-find-current', new Highlight(range));
    await new Promise((r) => setTimeout(r, 300));
    return true;
  )js"),
            "true");
  EXPECT_GT(pixels_like(main_view(), loop_, 0xff0000, 600, 300), 1000);
  EXPECT_GT(pixels_like(main_view(), loop_, 0x00ff00, 600, 300), 100);
  eval("CSS.highlights.delete('rules-find-current'); await new Promise((r) => setTimeout(r, 300)); "
       "return true;");
  EXPECT_EQ(pixels_like(main_view(), loop_, 0xff0000, 600, 300), 0);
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

/*
 * Covers the rules around an app page: which bridge calls are admitted, what view tokens look
 * like, where window URLs and navigations may lead, which event names pass and how the start
 * script receives its values. Each test calls plain functions with literal input, so no window or
 * web view is needed.
 */
#include "platform/gtk/bridge_checks.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/gtk/app_url.h"
#include "platform/gtk/event_names.h"
#include "platform/gtk/shell_init_script.h"

namespace ravo::platform::gtk {
namespace {

TEST(BridgeChecks, AdmitOnlyTheAppsOwnTopLevelPages) {
  const char* app = "ravo://localhost/index.html";
  // Each refused row changes a single fact of the admitted first row, so a failure points at one
  // check. A new row should keep to that, or an earlier check may hide the one it is meant for.
  struct Case {
    const char* what;
    const char* origin;
    const char* referer;
    const char* view;
    const char* token;
    bool permitted;
  } cases[] = {
      {"same-origin call", nullptr, app, app, "tok", true},
      {"explicit app origin", "ravo://localhost", app, app, "tok", true},
      {"cross-origin frame", "other://evil", app, app, "tok", false},
      {"sandboxed frame", "null", app, app, "tok", false},
      {"look-alike origin", "ravo://localhost.evil", app, app, "tok", false},
      {"no referer", nullptr, nullptr, app, "tok", false},
      {"look-alike referer", nullptr, "ravo://localhost.evil/x", app, "tok", false},
      {"referer without path", nullptr, "ravo://localhost", app, "tok", false},
      {"unregistered view", nullptr, app, nullptr, "tok", false},
      {"view left the app", nullptr, app, "https://example.invalid/", "tok", false},
      {"missing token", nullptr, app, app, nullptr, false},
      {"wrong token", nullptr, app, app, "tok2", false},
      {"empty token", nullptr, app, app, "", false},
  };
  for (const Case& c : cases) {
    // Filled by position: the values must stay in the order in which BridgeRequestFacts declares
    // its fields.
    BridgeRequestFacts facts{c.origin, c.referer, c.view, c.token, "tok"};
    EXPECT_EQ(bridge_call_permitted(facts), c.permitted) << c.what;
  }
}

TEST(ViewToken, IsUnpaddedBase64UrlOf32RandomBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    std::string token = new_view_token();
    // 256 bits at six per character fill 42 characters and leave four bits for a 43rd.
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    seen.insert(token);
  }
  // A set drops duplicates, so 16 entries mean that no token repeated.
  EXPECT_EQ(seen.size(), 16u);
}

TEST(WindowUrls, ResolveInsideTheAppOrFail) {
  EXPECT_EQ(*resolve_window_url("index.html?tray=1"), "ravo://localhost/index.html?tray=1");
  EXPECT_EQ(*resolve_window_url("/?window=chat"), "ravo://localhost/?window=chat");
  EXPECT_EQ(*resolve_window_url("ravo://localhost/x"), "ravo://localhost/x");
  for (const char* url : {"//evil/x", "https://x", "ravo://localhost.evil/", "file:///etc/passwd",
                          "ravo://user@localhost/", "ravo://localhost:8080/"})
    EXPECT_EQ(resolve_window_url(url).error(),
              std::string("window url must be an application path: ") + url);
}

TEST(Navigation, StaysInTheAppAndSendsClickedLinksOutside) {
  EXPECT_EQ(navigation_verdict("ravo://localhost/index.html", false), NavigationVerdict::kAllow);
  EXPECT_EQ(navigation_verdict("about:srcdoc", false), NavigationVerdict::kAllow);
  EXPECT_EQ(navigation_verdict("about:blank", false), NavigationVerdict::kAllow);
  EXPECT_EQ(navigation_verdict("https://example.invalid/", false), NavigationVerdict::kIgnore);
  // The same address as in the line above: the click alone changes the verdict.
  EXPECT_EQ(navigation_verdict("https://example.invalid/", true), NavigationVerdict::kOpenOutside);
  EXPECT_EQ(navigation_verdict("mailto:a@b.c", true), NavigationVerdict::kOpenOutside);
  // A click is not enough by itself; the scheme must also be one the desktop may be asked to open.
  EXPECT_EQ(navigation_verdict("file:///etc/passwd", true), NavigationVerdict::kIgnore);
  EXPECT_EQ(navigation_verdict("javascript:alert(1)", true), NavigationVerdict::kIgnore);
}

TEST(EventNames, AllowTheNarrowAlphabet) {
  for (const char* ok : {"tray-model", "shell:window-moved", "a/b_c", "X9"})
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  // "a\n" guards against a check that overlooks a trailing line break, and "é" against one that
  // takes letters beyond ASCII.
  for (const char* bad : {"", "a b", "a.b", "é", "a\n", "<x>"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

TEST(ShellInit, CallsTheCommittedScriptWithJsonValues) {
  // The token holds a quote and a closing script tag, to show that values arrive as JSON text and
  // cannot end their string early.
  std::string source = shell_init_source("main", "t\"</script>\u2028", "0.2.764");
  // The committed script must open the source unchanged; its last character is left out of the
  // comparison.
  EXPECT_EQ(source.substr(0, shell_init_js().size() - 1),
            shell_init_js().substr(0, shell_init_js().size() - 1));
  // In a raw literal the backslash is a real character, so this expects the quote in its escaped
  // form.
  EXPECT_NE(source.find(R"(({"label":"main","token":"t\"</script>)"), std::string::npos);
  // The line break needs an ordinary literal of its own, as a raw one would keep \n as two
  // characters.
  EXPECT_TRUE(source.ends_with(R"(,"version":"0.2.764"});)"
                               "\n"));
}

}  // namespace
}  // namespace ravo::platform::gtk

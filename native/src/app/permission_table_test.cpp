#include "app/permission_table.h"

#include <gtest/gtest.h>

#include <set>

#include "app/framework_router.h"
#include "common/program_version.h"

namespace ravo {
namespace {

using Json = nlohmann::ordered_json;

// Answers every desktop body with "body ran", so a test sees whether the
// checks let the call through.
class FakeBodies final : public FrameworkBodies {
 public:
  Result<Json> call(std::string_view module, std::string_view command, std::string_view caller,
                    const Json&) override {
    // Recorded as "module|command@caller", so a single comparison covers both the split of the
    // name and the window label passed along.
    calls.push_back(std::string(module) + "|" + std::string(command) + "@" + std::string(caller));
    return Json("body ran");
  }
  std::vector<std::string> calls;
};

// A successful answer's value is dropped here. Tests that care whether a body ran look at
// FakeBodies::calls, and those that care about the value call the router themselves.
std::string outcome(FrameworkRouter& router, std::string_view name, std::string_view label,
                    const Json& args = Json::object()) {
  auto result = router.route(name, label, args);
  return result.ok() ? "ok" : result.error();
}

TEST(PermissionTable, HasTheGrantedKeysOnce) {
  auto keys = granted_framework_keys();
  // The array's type fixes this number, so it changes only together with the table's declared
  // size. A repeated entry shows in the next check, where the set comes out smaller than the span.
  EXPECT_EQ(keys.size(), 140u);
  std::set<std::string_view> unique(keys.begin(), keys.end());
  EXPECT_EQ(unique.size(), keys.size());
  // Guards the link between the two tables: the router answers "plugin … not found" for an unknown
  // module, so a key under an unlisted module could never be used. It also catches a table filled
  // with fewer keys than its declared size, since an empty key has no known module.
  for (std::string_view key : keys)
    EXPECT_TRUE(is_framework_module(key.substr(0, key.find('|')))) << key;
}

// The rows fix both ends of a match: "xchat-1" shows that a pattern is anchored at the start,
// "main2" that it is anchored at the end. "a*b*c" needs the second star to stretch after the first
// has settled.
TEST(LabelGlob, StarMatchesAnyRunIncludingNone) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"chat-*", "chat-0a1b2c3d", true},
      {"chat-*", "chat-", true},
      {"chat-*", "chatx", false},
      {"chat-*", "xchat-1", false},
      {"main", "main", true},
      {"main", "main2", false},
      {"task-*", "task-a/b", true},
      {"task-*", "task-.hidden", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(label_glob_matches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

// Each row fails at one step, and its text shows which. A name without "|" is not found at all,
// and an unknown module is reported before any grant is looked up. After that come the grant, the
// URL rules, and last the question of platform support. So process|exit, which has no grant, is
// refused by the ACL, while process|restart has one and gets as far as "not supported".
TEST(FrameworkRouter, ChecksModuleGrantAndScopeInOrder) {
  FakeBodies bodies;
  FrameworkRouter router(bodies, "WebKitGTK 2.50.6");
  struct Case {
    const char* label;
    const char* name;
    Json args;
    std::string expected;
  } cases[] = {
      {"chat-0a1b2c3d", "plugin:window|set_focus", Json::object(), "ok"},
      {"chatx", "plugin:window|set_focus", Json::object(),
       "Command window|set_focus not allowed by ACL"},
      {"foo", "plugin:window|show", Json::object(), "Command window|show not allowed by ACL"},
      {"main", "plugin:process|restart", Json::object(),
       "process|restart is not supported on this platform"},
      {"main", "plugin:process|exit", Json::object(), "Command process|exit not allowed by ACL"},
      {"main", "plugin:clipboard-manager|write_image", Json::object(),
       "clipboard-manager|write_image is not supported on this platform"},
      {"main", "plugin:clipboard-manager|read_text", Json::object(),
       "Command clipboard-manager|read_text not allowed by ACL"},
      {"main", "plugin:dialog|message", Json::object(),
       "Command dialog|message not allowed by ACL"},
      {"main", "plugin:nosuch|x", Json::object(), "plugin nosuch not found"},
      {"main", "plugin:nosuch", Json::object(), "Command plugin:nosuch not found"},
      {"main", "plugin:window|set_min_size", Json::object(),
       "Command window|set_min_size not allowed by ACL"},
      // The grant check comes before the scope: a refused window learns
      // nothing about the URL.
      {"foo", "plugin:http|fetch", Json{{"clientConfig", {{"url", "file:///etc/passwd"}}}},
       "Command http|fetch not allowed by ACL"},
      {"main", "plugin:http|fetch", Json{{"clientConfig", {{"url", "file:///etc/passwd"}}}},
       "url not allowed on the configured scope: file:///etc/passwd"},
      {"main", "plugin:http|fetch", Json{{"clientConfig", {{"url", "http://127.0.0.1:9200/x"}}}},
       "http|fetch is not supported on this platform"},
      {"main", "plugin:opener|open_url", Json{{"url", "file:///etc/passwd"}},
       "Not allowed to open url file:///etc/passwd"},
      {"main", "plugin:opener|open_url", Json{{"url", "mailto:a@b.c"}},
       "opener|open_url is not supported on this platform"},
      {"main", "plugin:image|from_path", Json{{"path", "/etc/passwd"}},
       "image|from_path is not supported on this platform"},
      {"tray-panel", "plugin:tray|remove_by_id", Json{{"id", "main-tray"}},
       "tray|remove_by_id is not supported on this platform"},
      {"main", "plugin:window|start_dragging", Json::object(),
       "window|start_dragging is not supported on this platform"},
      {"main", "plugin:resources|close", Json{{"rid", 7}}, "invalid resource id 7"},
  };
  // All rows share one router, and resource id 7 is invalid because no test step has added a
  // resource to it.
  for (const Case& c : cases)
    EXPECT_EQ(outcome(router, c.name, c.label, c.args), c.expected) << c.label << " " << c.name;
  // Only the first row gets through to a body. Every other row, the unsupported ones included,
  // must be answered without calling one.
  EXPECT_EQ(bodies.calls, (std::vector<std::string>{"window|set_focus@chat-0a1b2c3d"}));
}

// Tries all 140 keys under eight labels, 1120 calls in all. Arguments are left empty, so a
// complaint about a missing argument is acceptable; only the two refusals are ruled out.
TEST(FrameworkRouter, EveryGrantedKeyReachesABodyOrAnUnsupportedAnswer) {
  FakeBodies bodies;
  FrameworkRouter router(bodies, "WebKitGTK 2.50.6");
  // One label for each window pattern in the table. A new pattern needs a label here, or its
  // windows go untested.
  for (std::string_view pattern_label : {"main", "tray-panel", "settings", "image-viewer", "chat-1",
                                         "task-1", "workspace-1", "daemon-settings-1"}) {
    for (std::string_view key : granted_framework_keys()) {
      std::string text = outcome(router, "plugin:" + std::string(key), pattern_label);
      EXPECT_EQ(text.find("not found"), std::string::npos) << key << ": " << text;
      EXPECT_EQ(text.find("not allowed"), std::string::npos) << key << ": " << text;
    }
  }
}

TEST(FrameworkRouter, AnswersAppInformation) {
  FakeBodies bodies;
  FrameworkRouter router(bodies, "WebKitGTK 2.50.6");
  // The result is dereferenced without a check for success, so these calls rely on the commands
  // being granted to "main".
  EXPECT_EQ(*router.route("plugin:app|version", "main", {}), Json(std::string(kProgramVersion)));
  EXPECT_EQ(*router.route("plugin:app|name", "main", {}), Json("Ravo"));
  EXPECT_EQ(*router.route("plugin:app|identifier", "main", {}),
            Json("top.pelmor.quillora.desktop"));
  // The text given to the router's constructor comes back unchanged.
  EXPECT_EQ(*router.route("plugin:app|framework_version", "main", {}), Json("WebKitGTK 2.50.6"));
  // Null is a successful answer here, not an error.
  EXPECT_EQ(*router.route("plugin:app|bundle_type", "main", {}), Json(nullptr));
  EXPECT_EQ(*router.route("plugin:app|supports_multiple_windows", "main", {}), Json(true));
}

TEST(FrameworkRouter, ClosesEachResourceOnce) {
  FakeBodies bodies;
  FrameworkRouter router(bodies, "x");
  int closed = 0;
  std::uint32_t rid = router.resources().add([&] { ++closed; });
  // The first close runs the callback and gives up the id. The second must get the same text as an
  // id that was never handed out, and the count shows that the callback didn't run again.
  EXPECT_EQ(outcome(router, "plugin:resources|close", "main", Json{{"rid", rid}}), "ok");
  EXPECT_EQ(outcome(router, "plugin:resources|close", "main", Json{{"rid", rid}}),
            "invalid resource id " + std::to_string(rid));
  EXPECT_EQ(closed, 1);
}

TEST(HttpScope, AdmitsOnlyHttpAndHttpsWithAHost) {
  // The upper-case scheme passes because the check compares the form GLib has lower-cased.
  for (const char* url : {"http://127.0.0.1:9200/x", "https://h/", "HTTPS://H/"})
    EXPECT_TRUE(check_http_scope(url).ok()) << url;
  for (const char* url : {"file:///etc/passwd", "ftp://h/", "http:///x", "javascript:alert(1)", ""})
    EXPECT_EQ(check_http_scope(url).error(),
              std::string("url not allowed on the configured scope: ") + url);
}

}  // namespace
}  // namespace ravo

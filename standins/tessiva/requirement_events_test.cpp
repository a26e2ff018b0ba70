// The task event feed: newest first, `since` inclusive, older pages that
// neither repeat nor skip, comments appended as another actor would, a
// checklist toggle logged as its item, and the forced has_more rule.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Helpers that create tasks, add events and read the feed as user_. Their EXPECT on the status
// records a failure but does not stop the test.
class RequirementEvents : public Routes {
 protected:
  // Each task starts with one checklist item, "x", which the toggle test needs.
  std::string create(const std::string& name) {
    auto reply = post("/api/requirements", user_,
                      {{"network_id", network_}, {"name", name}, {"checklist", {{{"text", "x"}}}}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.value["requirement"]["id"];
  }
  void append(const json& body) {
    auto reply = post("/api/standin/requirement-events", user_, body);
    EXPECT_EQ(reply.status, 200) << reply.body;
  }
  // The query is added after an "&", so callers pass it without a leading separator.
  json read(const std::string& query) {
    auto reply = get("/api/requirements/events?network_id=" + network_ + "&" + query, user_);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.value;
  }
};

TEST_F(RequirementEvents, NewestFirstWithSinceInclusiveAndCursorPages) {
  std::string id = create("feed");
  for (int i = 0; i < 3; ++i) {
    // Times are set by hand, one minute apart, so the order and the `since` bound do not depend on
    // how fast the test runs.
    append({{"requirement_id", id},
            {"kind", "comment"},
            {"new", {{"text", "c" + std::to_string(i)}}},
            {"at", "2026-03-10T08:0" + std::to_string(i) + ":00Z"}});
  }
  json all = read("requirement_id=" + id + "&since=2026-03-10T08:01:00Z&limit=500");
  std::vector<std::string> texts;
  for (auto& e : all["events"]) {
    EXPECT_TRUE(e["id"].is_string());
    EXPECT_EQ(e["title"], "feed");
    if (e["kind"] == "comment") texts.push_back(e["new"]["text"]);
  }
  // The created event is now, so it comes first; 08:00 is before `since`.
  EXPECT_EQ(all["events"][0]["kind"], "created");
  // c1 lies exactly on the 08:01 bound and stays in, which is the inclusive rule.
  EXPECT_EQ(texts, (std::vector<std::string>{"c2", "c1"}));
  EXPECT_EQ(all["has_more"], false);

  // Four events exist: created, c2, c1, c0. The first page takes two and the cursor must continue
  // at c1. The second page is full yet last, so has_more must not be guessed from the page size.
  json page = read("requirement_id=" + id + "&limit=2");
  ASSERT_EQ(page["has_more"], true);
  json rest =
      read("requirement_id=" + id + "&limit=2&cursor=" + page["next_cursor"].get<std::string>());
  ASSERT_EQ(rest["events"].size(), 2u);
  EXPECT_EQ(rest["events"][0]["new"]["text"], "c1");
  EXPECT_EQ(rest["events"][1]["new"]["text"], "c0");
  EXPECT_EQ(rest["has_more"], false);
}

TEST_F(RequirementEvents, EditsAreChangedEventsAndAToggleNamesItsItem) {
  std::string id = create("edit me");
  auto task = get("/api/requirements/" + id + "?network_id=" + network_, user_).value;
  std::string item = task["requirement"]["checklist"][0]["id"];
  EXPECT_EQ(send("PATCH", "/api/requirements/" + id, bearer(user_), json{{"name", "edited"}}.dump())
                .status,
            200);
  EXPECT_EQ(send("PATCH", "/api/requirements/" + id + "/checklist/" + item, bearer(user_),
                 json{{"done", true}}.dump())
                .status,
            200);
  // Newest first: the toggle, the rename, then the creation as the third.
  json events = read("requirement_id=" + id)["events"];
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["field"], "checklist_item");
  // The new value shows the done mark followed by the item's text, "x".
  EXPECT_EQ(events[0]["new"], "[x] x");
  EXPECT_EQ(events[1]["kind"], "changed");
  EXPECT_EQ(events[1]["field"], "name");
  EXPECT_EQ(events[1]["old"], "edit me");
}

TEST_F(RequirementEvents, TheRuleForcesHasMoreOnTheNextWindowedReadOnly) {
  create("rule");
  append({{"rule", "has_more_on_since"}});
  // A read without `since` neither shows the forced value nor uses the rule up; the next one with
  // `since` does both, and the one after is back to false.
  EXPECT_EQ(read("limit=500")["has_more"], false);
  EXPECT_EQ(read("limit=500&since=2026-01-01T00:00:00Z")["has_more"], true);
  EXPECT_EQ(read("limit=500&since=2026-01-01T00:00:00Z")["has_more"], false);
  // Calls get() directly because read() expects a 200, and "soon" is not a time.
  EXPECT_EQ(get("/api/requirements/events?network_id=" + network_ + "&since=soon", user_).status,
            400);
}

}  // namespace
}  // namespace tessiva

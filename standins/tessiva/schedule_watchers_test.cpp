// Who watches a schedule and who may propose edits of a machine's own
// schedules: the creator alone names watchers, and only people of the
// network; an edit needs the node's owner, the revision the node last
// reported, and no other edit still waiting for the node.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

class ScheduleWatchers : public Routes {
 protected:
  // Turns a token into the id of its user, which is what the watchers list holds.
  std::string user_id(const std::string& token) {
    return get("/api/auth/me", token).value["user_id"];
  }
};

TEST_F(ScheduleWatchers, OnlyTheCreatorNamesWatchersFromTheNetwork) {
  // The seeding makes the second user a member of this network, so that user can be named as a
  // watcher below. The extra braces matter: they make members an array holding one object, where
  // one pair fewer would give a bare object.
  post("/api/standin/networks", user_,
       json{{"network_id", network_}, {"members", {{{"username", "bob"}}}}});
  const std::string bob = user_id(other_user_);
  auto made = post("/api/scheduled-tasks", user_,
                   json{{"network_id", network_},
                        {"to_name", "worker"},
                        {"task", "report"},
                        {"watchers", {bob}}});
  ASSERT_EQ(made.status, 200) << made.body;
  const json schedule = made.value["scheduled_task"];
  EXPECT_EQ(schedule["watchers"], json::array({bob}));
  // This flag depends on who asks: the same schedule shows true to its creator here and false to
  // the watcher a few lines down.
  EXPECT_EQ(schedule["can_manage_watchers"], true);
  const std::string path = "/api/scheduled-tasks/" + schedule["schedule_id"].get<std::string>();

  auto as_bob = get(path, other_user_).value["scheduled_task"];
  EXPECT_EQ(as_bob["can_manage_watchers"], false);
  struct Case {
    const char* what;
    std::string token;
    json watchers;
    int status;
    const char* error;
  };
  // Each row gets one thing wrong. The first sends a perfectly good empty list from the wrong
  // person, the second a stranger's id from the creator, and the third a plain string where a list
  // belongs.
  const Case cases[] = {
      {"a watcher changing them", other_user_, json::array(), 403,
       "watcher_cannot_manage_watchers"},
      {"someone from elsewhere", user_, json::array({"u-nobody"}), 403, "watcher_not_in_network"},
      {"not a list", user_, json("bob"), 400, "invalid_watchers"},
  };
  for (const auto& c : cases) {
    // All the rows name revision 1. That stays current throughout because a refused change does
    // not raise it, so no row is turned away for a stale revision instead.
    auto reply = send("PATCH", path, bearer(c.token),
                      json{{"revision", 1}, {"watchers", c.watchers}}.dump());
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.value["error"], c.error) << c.what;
  }
}

TEST_F(ScheduleWatchers, MachineScheduleEditsAreRefusedForTheReasonsTheScreenNames) {
  node_token("worker");
  std::string node = get("/api/nodes?alias=worker", user_).value["nodes"][0]["node_id"];
  // The session stands for the node's own report: schedule s1 at revision 3. The edits below are
  // measured against that number.
  post("/api/standin/sessions", user_,
       json{{"network_id", network_},
            {"alias", "worker"},
            {"node_id", node},
            {"external_schedules",
             {{"observed_at", "2027-01-01T08:00:00Z"},
              {"schedules", {{{"id", "s1"}, {"kind", "cron"}, {"revision", 3}}}}}}});
  const std::string path = "/api/nodes/" + node + "/external-schedule-edits";
  auto edit = [&](int base) {
    return post(
        path, user_,
        json{{"schedule_id", "s1"}, {"base_revision", base}, {"patch", {{"enabled", false}}}});
  };
  // Base 2 is behind the reported 3, so this is a conflict. It must not be kept as a waiting edit
  // either, or the next call would be refused as edit_in_flight instead of accepted.
  auto stale = edit(2);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.value["error"], "revision_conflict");
  EXPECT_EQ(edit(3).status, 200);
  // The base revision is still right here, as the node has not reported a new one; what stands in
  // the way is the first edit, which is still waiting.
  auto second = edit(3);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.value["error"], "edit_in_flight");

  // Ownership is handed over last, because after this the test's user can no longer edit the
  // node's schedules.
  post("/api/standin/nodes/" + node + "/fields", user_, json{{"owner_user_id", "u-someone"}});
  // Schedule s2 has no edit waiting, so the refusal cannot be mistaken for the one s1 would get.
  auto foreign = post(path, user_,
                      json{{"schedule_id", "s2"}, {"base_revision", 1}, {"patch", json::object()}});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.value["error"], "node_owner_required");
}

TEST_F(ScheduleWatchers, ThePermissionReportCarriesTheSeededCounts) {
  node_token("worker");
  std::string node = get("/api/nodes?alias=worker", user_).value["nodes"][0]["node_id"];
  const std::string path = "/api/networks/" + network_ + "/node-permission-report";
  auto before = get(path, user_).value;
  EXPECT_EQ(before["mode"], "enforce");
  // The node is listed with a zero total before anything is seeded, so a client can count on a row
  // for it.
  EXPECT_EQ(before["nodes"][0]["total"], 0);
  // The seed is keyed by node id, while the report returns its nodes as an array; with a single
  // node, index 0 is the one seeded here.
  post("/api/standin/permission-report", user_,
       json{{"network_id", network_},
            {"mode", "log"},
            {"nodes",
             {{node,
               {{"total", 3},
                {"by_reason", {{"peer_not_allowed", 3}}},
                {"routes",
                 {{{"route", "mcp:send_task"}, {"reason", "peer_not_allowed"}, {"hits", 3}}}}}}}}});
  auto after = get(path, user_).value;
  EXPECT_EQ(after["mode"], "log");
  EXPECT_EQ(after["nodes"][0]["total"], 3);
  EXPECT_EQ(after["nodes"][0]["routes"][0]["route"], "mcp:send_task");
}

}  // namespace
}  // namespace tessiva

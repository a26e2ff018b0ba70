// Scheduled tasks guarded by their revision, run-now and purge, and the
// edits requested of schedules that live in a node's own runtime.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

class Schedules : public Routes {
 protected:
  // The environment has to be filled in before the base SetUp runs, and purge_ has to be set
  // before this is called, which is what PurgedSchedules does.
  void SetUp() override {
    if (purge_) extra_env_ = {{"TESSIVA_STANDIN_CAPABILITIES", R"(["scheduled_task_purge"])"}};
    Routes::SetUp();
  }
  // Makes the schedule the tests start from: revision 1, active, with worker as its target. A
  // refused creation is reported here, but the function still returns whatever the reply held.
  json create() {
    auto reply = post("/api/scheduled-tasks", user_,
                      json{{"network_id", network_},
                           {"to_name", "worker"},
                           {"task", "report"},
                           {"cron", "0 9 * * *"}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.value["scheduled_task"];
  }
  // Leaves the body entirely to the caller, so a test can send an old revision or none at all.
  Reply patch(const std::string& id, const json& body) {
    return send("PATCH", "/api/scheduled-tasks/" + id + "?network_id=" + network_, bearer(user_),
                body.dump());
  }
  bool purge_ = false;
};

TEST_F(Schedules, AnEditFromAStaleRevisionIsRefused) {
  json schedule = create();
  std::string id = schedule["schedule_id"];
  EXPECT_EQ(schedule["revision"], 1);
  EXPECT_EQ(schedule["status"], "active");
  EXPECT_EQ(schedule["cron"], "0 9 * * *");

  struct Case {
    const char* what;
    json body;
    int status;
    // Read for accepted edits alone; the refused rows carry null as a filler.
    json revision_after;
  };
  // The rows build on each other and must stay in this order. The first takes the schedule from 1
  // to 2, the next three are refused and leave it at 2, and pausing then names 2 and takes it to
  // 3.
  const Case cases[] = {
      {"the current revision", json{{"revision", 1}, {"task", "report twice"}}, 200, 2},
      {"the revision just replaced", json{{"revision", 1}, {"status", "paused"}}, 409, nullptr},
      {"no revision", json{{"status", "paused"}}, 400, nullptr},
      {"a status the client cannot set", json{{"revision", 2}, {"status", "cancelled"}}, 400,
       nullptr},
      {"pausing", json{{"revision", 2}, {"status", "paused"}}, 200, 3},
  };
  for (const auto& c : cases) {
    auto reply = patch(id, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    if (c.status == 200) {
      EXPECT_EQ(reply.value["scheduled_task"]["revision"], c.revision_after) << c.what;
    } else {
      EXPECT_EQ(reply.value["ok"], false) << c.what;
      // A refusal has to carry both a code and a message as text, whichever status it comes with.
      EXPECT_TRUE(reply.value["error"].is_string() && reply.value["message"].is_string()) << c.what;
    }
  }
  // Even a patch that changes nothing is checked against the revision. The reply names the current
  // one, 3, which is the first revision plus the two accepted edits, so a client can catch up.
  auto stale = patch(id, json{{"revision", 1}});
  EXPECT_EQ(stale.value["current_revision"], 3);
  auto listed = get("/api/scheduled-tasks?network_id=" + network_, user_).value["scheduled_tasks"];
  ASSERT_EQ(listed.size(), 1u);
  // The task text comes from the first accepted edit and the status from the last, which shows
  // that pausing did not undo the earlier change.
  EXPECT_EQ(listed[0]["task"], "report twice");
  EXPECT_EQ(listed[0]["status"], "paused");

  // A network or schedule the asker may not see gives 403, while an id that does not exist gives
  // 404.
  EXPECT_EQ(get("/api/scheduled-tasks?network_id=" + other_network_, user_).status, 403);
  EXPECT_EQ(get("/api/scheduled-tasks/" + id, other_user_).status, 403);
  EXPECT_EQ(get("/api/scheduled-tasks/unknown", user_).status, 404);
}

TEST_F(Schedules, RunNowCreatesATaskAndDeleteOnlyCancels) {
  std::string id = create()["schedule_id"];
  auto run =
      post("/api/scheduled-tasks/" + id + "/run-now?network_id=" + network_, user_, json::object());
  ASSERT_EQ(run.status, 200) << run.body;
  std::string task = run.value["task_id"];
  // The task is fetched on its own to show that the run really queued one, with its target and
  // content taken from the schedule.
  auto tasks = get("/api/tasks?network_id=" + network_ + "&task_id=" + task, user_).value["tasks"];
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]["to_name"], "worker");
  EXPECT_EQ(tasks[0]["content"], "report");
  auto runs = get("/api/scheduled-tasks/" + id + "/runs?limit=5&network_id=" + network_, user_)
                  .value["runs"];
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["task_id"], task);

  auto cancelled = send("DELETE", "/api/scheduled-tasks/" + id, bearer(user_));
  // A delete leaves the schedule in place with the status cancelled. It can still be read below,
  // but running it now is a conflict.
  EXPECT_EQ(cancelled.value["scheduled_task"]["status"], "cancelled");
  EXPECT_EQ(post("/api/scheduled-tasks/" + id + "/run-now", user_, json::object()).status, 409);
  EXPECT_EQ(get("/api/scheduled-tasks/" + id, user_).status, 200);
  // Purging needs the capability.
  EXPECT_EQ(post("/api/scheduled-tasks/" + id + "/purge", user_, json::object()).status, 404);
}

class PurgedSchedules : public Schedules {
 protected:
  void SetUp() override {
    // The flag must be set before the base SetUp, which reads it once to decide on the capability.
    purge_ = true;
    Schedules::SetUp();
  }
};

TEST_F(PurgedSchedules, PurgeRemovesTheScheduleAndItsRuns) {
  std::string id = create()["schedule_id"];
  post("/api/scheduled-tasks/" + id + "/run-now", user_, json::object());
  // The schedule is still active at this point, so a purge does not need a cancel before it.
  auto purged =
      post("/api/scheduled-tasks/" + id + "/purge?network_id=" + network_, user_, json::object());
  ASSERT_EQ(purged.status, 200) << purged.body;
  EXPECT_EQ(get("/api/scheduled-tasks/" + id, user_).status, 404);
  EXPECT_EQ(get("/api/scheduled-tasks", user_).value["scheduled_tasks"], json::array());
}

TEST_F(Schedules, ExternalScheduleEditsArePendingUntilTheNodeAnswers) {
  node_token("worker");
  std::string node = get("/api/nodes?alias=worker", user_).value["nodes"][0]["node_id"];
  std::string path = "/api/nodes/" + node + "/external-schedule-edits";
  // Nothing in this test reports the node's own schedules, and base revision 4 is accepted as
  // given and kept with the edit for the node to judge.
  auto made = post(path, user_,
                   json{{"network_id", network_},
                        {"schedule_id", "s1"},
                        {"base_revision", 4},
                        {"patch", {{"enabled", false}}}});
  ASSERT_EQ(made.status, 200) << made.body;
  json edit = made.value["edit"];
  EXPECT_EQ(edit["status"], "pending");
  // The times are compared as text, which follows the order of time as long as both use the same
  // fixed-width format.
  EXPECT_GT(edit["expires_at"].get<std::string>(), edit["created_at"].get<std::string>());
  auto listed = get(path + "?network_id=" + network_, user_).value["edits"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["patch"]["enabled"], false);
  EXPECT_EQ(listed[0]["base_revision"], 4);

  struct Case {
    const char* what;
    json body;
    int status;
  };
  // Schedule s1 already has an edit pending, yet these rows expect 400 or 403. A malformed body or
  // a wrong network therefore has to be noticed before the pending edit is.
  const Case cases[] = {
      {"no patch", json{{"schedule_id", "s1"}, {"base_revision", 4}}, 400},
      {"a patch that is not an object",
       json{{"schedule_id", "s1"}, {"base_revision", 4}, {"patch", "x"}}, 400},
      {"no base revision", json{{"schedule_id", "s1"}, {"patch", json::object()}}, 400},
      {"another network named",
       json{{"network_id", other_network_},
            {"schedule_id", "s1"},
            {"base_revision", 1},
            {"patch", json::object()}},
       403},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(post(path, user_, c.body).status, c.status) << c.what;
  }
}

}  // namespace
}  // namespace tessiva

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

class ScheduleTargets : public Routes {};

// A plan may name its node by id; its timing is checked before it is kept.
TEST_F(ScheduleTargets, ANodeIdTargetAndTheTimingAreChecked) {
  // The token call is what makes the worker node exist; its id is then picked out of the network's
  // list by alias.
  node_token("worker");
  std::string node;
  auto nodes = get("/api/nodes?light=1&network_id=" + network_, user_).value["nodes"];
  for (const auto& n : nodes) {
    if (n["alias"] == "worker") node = n["node_id"];
  }
  // Stops the test here if the alias was not found, since an empty target would make the cases
  // below fail for an unrelated reason.
  ASSERT_FALSE(node.empty());
  // Everything but the timing and the target is the same in each case, so a refusal can be traced
  // to one of those two.
  auto body = [&](json schedule, std::string target) {
    return json{{"network_id", network_},
                {"name", "digest"},
                {"target_node_id", std::move(target)},
                {"task", "report"},
                {"timezone", "Asia/Shanghai"},
                {"schedule", std::move(schedule)}};
  };
  struct Case {
    const char* what;
    json body;
    int status;
    const char* error;
  };
  // An interval of 7200 seconds passes and 30 does not. Weekdays 1 and 5 pass, while 7 and an
  // empty list are refused, and a day's time stops short of 24:00. The last row has good timing,
  // so its 404 is about the node alone.
  const std::vector<Case> cases = {
      {"every two hours", body({{"type", "interval"}, {"every_seconds", 7200}}, node), 200, ""},
      {"every half minute", body({{"type", "interval"}, {"every_seconds", 30}}, node), 400,
       "invalid_schedule"},
      {"weekdays", body({{"type", "weekly"}, {"time", "09:00"}, {"weekdays", {1, 5}}}, node), 200,
       ""},
      {"no day", body({{"type", "weekly"}, {"time", "09:00"}, {"weekdays", json::array()}}, node),
       400, "invalid_schedule"},
      {"a day past Saturday",
       body({{"type", "weekly"}, {"time", "09:00"}, {"weekdays", {7}}}, node), 400,
       "invalid_schedule"},
      {"a time of 24:00", body({{"type", "daily"}, {"time", "24:00"}}, node), 400,
       "invalid_schedule"},
      {"cron text", body({{"type", "cron"}}, node), 400, "invalid_schedule"},
      {"a node elsewhere", body({{"type", "daily"}, {"time", "09:00"}}, "no-such-node"), 404,
       "target_node_not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = post("/api/scheduled-tasks", user_, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 200) {
      // The target was given by id, and the reply has to name it by alias as well.
      EXPECT_EQ(reply.value["scheduled_task"]["target_alias"], "worker");
      EXPECT_EQ(reply.value["scheduled_task"]["target_node_id"], node);
    } else {
      EXPECT_EQ(reply.value["error"], c.error);
    }
  }
  auto listed = get("/api/scheduled-tasks?network_id=" + network_, user_).value["scheduled_tasks"];
  // Two of the cases were accepted, so a count of two also shows that no refused plan was kept.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(listed[0]["next_run_at"].is_string()) << listed[0];
}

}  // namespace
}  // namespace tessiva

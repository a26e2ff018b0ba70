// The skills catalogue and the session-source requests: what each request
// goes through until the simulated node answers, and what they refuse.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

TEST_F(Routes, ASkillIsUniquePerSlugAndVersionAndItsInstallRequestMovesStepByStep) {
  // Goes on the requests below to name the network they act in.
  const std::string q = "?network_id=" + network_;
  const json skill{
      {"name", "PDF 工具"}, {"slug", "pdf-tools"}, {"version", "1.0.0"}, {"content", "# PDF"}};
  auto created = post("/api/skills" + q, user_, skill);
  ASSERT_EQ(created.status, 200) << created.body;
  // The same slug and version a second time is a conflict, not an update.
  EXPECT_EQ(post("/api/skills" + q, user_, skill).status, 409);
  const std::string id = created.value["skill"]["id"];
  auto listed = get("/api/skills" + q, user_);
  EXPECT_EQ(listed.value["reviewer"], true);
  // The list leaves the skill's text out; it has to be fetched per skill, as the next check does.
  EXPECT_EQ(listed.value["skills"][0].contains("content"), false);
  EXPECT_EQ(get("/api/skills/" + id + q, user_).value["skill"]["content"], "# PDF");

  // An install needs a node to go to, and issuing a node token is what creates one and returns its
  // id.
  auto made =
      post("/api/auth/node-token", user_, json{{"network_id", network_}, {"node_name", "worker"}});
  const std::string node = made.value["node_id"];
  auto install = post("/api/nodes/" + node + "/skills/install" + q, user_, json{{"skill_id", id}});
  ASSERT_EQ(install.status, 200) << install.body;
  const std::string request = install.value["request_id"];
  std::vector<std::string> seen;
  // No waiting is needed, because each read of the request moves it one step. Four reads show the
  // three states and that done is final.
  for (int i = 0; i < 4; ++i) {
    seen.push_back(
        get("/api/nodes/" + node + "/skills/requests/" + request + q, user_).value["status"]);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"pending", "in_progress", "done", "done"}));
  // The slug is refused for its form: the error is invalid_slug and not that the skill is missing.
  EXPECT_EQ(post("/api/nodes/" + node + "/skills/uninstall" + q, user_, json{{"slug", "PDF"}})
                .value["error"],
            "invalid_slug");
  // The same skill gave user_ a 409. The 403 here shows that access to the network is checked
  // before duplicates are.
  EXPECT_EQ(post("/api/skills" + q, other_user_, skill).status, 403);
}

TEST_F(Routes, SessionSourceRequestsAreAnsweredOnTheirSecondReadAndAnIntentKeepsItsFields) {
  const std::string q = "?network_id=" + network_;
  const json fork{{"network_id", network_},  {"source_node_id", "src-1"},
                  {"session_id", "ses_abc"}, {"mode", "fork_independent"},
                  {"child_name", "fork-a"},  {"intent_id", "intent_1"}};
  auto posted = post("/api/node-session-control/source", user_, fork);
  ASSERT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(posted.value["status"], "evidence_pending");
  const std::string id = posted.value["request_id"];
  // Sending the identical request again returns the first request's id, so a client may retry
  // without starting a second fork.
  EXPECT_EQ(post("/api/node-session-control/source", user_, fork).value["request_id"], id);
  // One changed field under the same intent_id is enough for a conflict. The intent stays tied to
  // the fields it was first sent with.
  json reused = fork;
  reused["child_name"] = "fork-b";
  auto conflict = post("/api/node-session-control/source", user_, reused);
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(conflict.value["reason"], "intent_reused");
  get("/api/node-session-control/source/" + id + q, user_);
  // The read just above was the first, and its answer is dropped; this second one finds the
  // request confirmed.
  EXPECT_EQ(get("/api/node-session-control/source/" + id + q, user_).value["status"],
            "registration_confirmed");

  auto dir = post("/api/node-session-control/source/directory", user_,
                  json{{"network_id", network_},
                       {"source_node_id", "src-1"},
                       {"daemon_node_id", "d-1"},
                       {"server_id", "osrv_x"},
                       {"selection_scope", "srcdir_parent"}});
  ASSERT_EQ(dir.status, 200) << dir.body;
  const std::string dir_id = dir.value["request_id"];
  // The first read finds the request claimed, the second finds it ready with its snapshot. As with
  // the skill install, reading is what moves it on.
  EXPECT_EQ(get("/api/node-session-control/source/directory/" + dir_id + q, user_).value["status"],
            "claimed");
  auto ready = get("/api/node-session-control/source/directory/" + dir_id + q, user_).value;
  EXPECT_EQ(ready["status"], "ready");
  EXPECT_EQ(ready["snapshot"]["projects"].size(), 1u);

  // The body names both a project and a session, and that is refused.
  EXPECT_EQ(post("/api/node-session-control/source/project-create", user_,
                 json{{"network_id", network_},
                      {"selection_scope", dir_id},
                      {"snapshot_id", "snap_1"},
                      {"child_name", "c"},
                      {"intent_id", "i2"},
                      {"project_id", "oprj_1"},
                      {"session_id", "oses_1"}})
                .value["error"],
            "project_or_session_required");
}

}  // namespace
}  // namespace tessiva

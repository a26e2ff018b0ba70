// The configuration tool against a running stand-in: a write against the
// revision last read is applied and bumps it, a stale one is refused with the
// current revision, locked and credential-like flags are never taken, and
// the controlled upload allow-list is the owner's or an admin's.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Each test gets its own network with one node, "worker", seeded at configuration revision 3. The
// tests write through the tool with update() and look at the outcome through config(), so they
// check what a client would see and not the Hub's inner state. Base revisions are written as plain
// numbers, which holds as long as the seeding below stays at 3.
class NodeConfig : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    // alice owns "team"; bob is a plain member of it.
    auto team =
        post("/api/standin/networks", user_,
             json{{"name", "team"}, {"members", {{{"username", "bob"}, {"role", "member"}}}}});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with an id
    // taken from a failed answer.
    ASSERT_EQ(team.status, 200) << team.body;
    team_ = team.value["network_id"];
    post("/api/auth/node-token", user_, json{{"network_id", team_}, {"node_name", "worker"}});
    // The id is looked up by alias because the answer to the token request is not used. Index 0 is
    // enough, as the network is new and holds one worker.
    node_ = get("/api/nodes?alias=worker&network_id=" + team_, user_).value["nodes"][0]["node_id"];
    // The two flags serve the merge test: timeout is there to be dropped, sandboxMode to show that
    // a flag the patch does not name survives.
    post("/api/standin/nodes/" + node_ + "/fields", user_,
         json{{"config_revision", 3}, {"flags", {{"timeout", 60000}, {"sandboxMode", "strict"}}}});
  }
  // The token and revision are parameters so that a test can write as another person or against a
  // stale base. A refusal comes back as the same kind of JSON, with "error" in place of a true
  // "ok".
  json update(const std::string& token, int revision, const json& patch) {
    return tool_call(
        token, "update_node_config",
        {{"node_id", node_}, {"base_revision", revision}, {"patch", patch}, {"network_id", team_}});
  }
  // A read is not neutral here: under the restart behaviour, reads count towards the node's
  // return. Adding a call in the middle of a test can change what the next one sees.
  json config() { return get("/api/nodes/" + node_ + "/config", user_).value; }
  std::string team_, node_;
};

TEST_F(NodeConfig, AWriteAgainstTheLastRevisionIsAppliedAndAStaleOneRefused) {
  auto applied = update(
      user_, 3,
      {{"channels", {"server:tessiva"}},
       {"flags", {{"maxTurns", 40}, {"timeout", nullptr}, {"uploadAllowlist", {"artifacts"}}}}});
  ASSERT_EQ(applied["ok"], true) << applied;
  EXPECT_EQ(applied["apply_mode"], "restart");
  auto read = config();
  EXPECT_EQ(read["config_revision"], 4);
  EXPECT_EQ(read["channels"], json({"server:tessiva"}));
  // Flags are merged: a null drops one, the locked one the Hub holds stays.
  EXPECT_EQ(
      read["flags"],
      (json{{"maxTurns", 40}, {"sandboxMode", "strict"}, {"uploadAllowlist", {"artifacts"}}}));

  // Revision 3 was used up by the write above, so this patch is refused although its content is
  // valid.
  auto stale = update(user_, 3, {{"channels", json::array()}});
  EXPECT_EQ(stale["error"], "revision_conflict");
  EXPECT_EQ(stale["config_revision"], 4);
  // The write names 4, the revision the refusal reported, which also shows that the refused write
  // did not bump it.
  EXPECT_EQ(update(user_, 4, {{"model", "m2"}})["apply_mode"], "hot");

  auto audit = get("/api/nodes/" + node_ + "/lifecycle-audit", user_).value["audits"];
  size_t writes = 0;
  // The comparison yields a bool, so a matching entry adds 1. The two expected are the flags write
  // and the model write; the stale attempt is not counted as one.
  for (const auto& a : audit) writes += a["action"] == "update_node_config";
  EXPECT_EQ(writes, 2u);
}

TEST_F(NodeConfig, RefusesWhatNoPatchMayCarryAndWhoMayNotChangeIt) {
  const std::string bob = other_user_;
  struct Case {
    const char* what;
    std::string token;
    json patch;
    const char* error;
  };
  const Case cases[] = {
      {"a locked flag", user_, {{"flags", {{"approvalPolicy", "never"}}}}, "locked_flag"},
      {"a credential-like flag", user_, {{"flags", {{"OPENAI_API_KEY", "x"}}}}, "locked_flag"},
      {"an unknown patch key", user_, {{"secrets", json::object()}}, "invalid_patch"},
      {"channels that are not texts", user_, {{"channels", {1}}}, "invalid_channels"},
      {"the upload list by a member",
       bob,
       {{"flags", {{"uploadAllowlist", {"a"}}}}},
       "insufficient_role_for_security_flag"},
  };
  // The rows all send the current revision 3, so a refusal comes from the patch or the caller and
  // not from a conflict.
  for (const auto& c : cases) {
    EXPECT_EQ(update(c.token, 3, c.patch)["error"], c.error) << c.what;
  }
  EXPECT_EQ(config()["config_revision"], 3);
  // A member may still change what is not a security flag.
  EXPECT_EQ(update(bob, 3, {{"flags", {{"maxTurns", 8}}}})["ok"], true);
  // Bob's write moved the revision from 3 to 4, so 4 is current here and the refusal is due to the
  // token being a node's and not a person's.
  EXPECT_EQ(
      tool_call(node_token("probe"), "update_node_config",
                {{"node_id", node_}, {"base_revision", 4}, {"patch", json::object()}})["error"],
      "user_token_required");
}

TEST_F(NodeConfig, TheSimulatedNodeTakesAModelChangeAsItsBehaviourSays) {
  // The expected effective model and status are JSON values so that null can stand for "nothing
  // reported". For example, "reject" still bumps 3 to 4 but leaves the effective model null with
  // status "rejected", while "same_revision" takes m2 and stays at 3.
  struct Case {
    const char* behaviour;
    const char* apply_mode;
    int revision;
    json effective;
    json status;
  };
  // What the first config read after the write shows.
  const Case cases[] = {
      {"hot", "hot", 4, "m2", "applied"},
      {"never", "hot", 4, nullptr, nullptr},
      {"reject", "hot", 4, nullptr, "rejected"},
      {"wrong_model", "hot", 4, "standin/fallback", "applied"},
      {"same_revision", "restart", 3, "m2", nullptr},
      {"restart", "restart", 4, nullptr, "applying"},
  };
  for (const auto& c : cases) {
    // The rows share one node, so its revision, models and last update are put back before the
    // next one. Without this the second row would already fail on its base revision.
    post("/api/standin/nodes/" + node_ + "/fields", user_,
         json{{"config_revision", 3},
              {"model", "m1"},
              {"model_effective", nullptr},
              {"last_update", nullptr},
              {"standin_config_behaviour", c.behaviour}});
    auto answer = update(user_, 3, {{"model", "m2"}});
    // The write is accepted even for "reject" and "never": the Hub takes it, and the node's own
    // answer shows up later, in the config read.
    ASSERT_EQ(answer["ok"], true) << c.behaviour << answer;
    EXPECT_EQ(answer["apply_mode"], c.apply_mode) << c.behaviour;
    // One read is kept and checked several times, since another call could move a restarting node
    // on.
    auto read = config();
    EXPECT_EQ(read["config_revision"], c.revision) << c.behaviour;
    EXPECT_EQ(read["model_effective"], c.effective) << c.behaviour;
    EXPECT_EQ(read["last_update"].is_null() ? json(nullptr) : read["last_update"]["status"],
              c.status)
        << c.behaviour;
    // The matching id ties the node's report to this write and not to an earlier one.
    if (!c.status.is_null()) {
      EXPECT_EQ(read["last_update"]["update_id"], answer["update_id"]) << c.behaviour;
    }
    EXPECT_FALSE(read.contains("standin_config_behaviour"));
  }
}

TEST_F(NodeConfig, ARestartingNodeComesBackWithTheModelAfterTheChosenReads) {
  post("/api/standin/nodes/" + node_ + "/fields", user_,
       json{{"model_effective", "m1"},
            {"standin_config_behaviour", "restart"},
            {"standin_config_restart_reads", 3}});
  auto answer = update(user_, 3, {{"model", "m2"}});
  ASSERT_EQ(answer["ok"], true) << answer;
  EXPECT_EQ(config()["model_effective"], "m1");
  EXPECT_EQ(config()["model_effective"], "m1");
  // With three reads chosen, the first two still show m1 and this third one shows m2. The read
  // after it checks that the new model stays.
  auto back = config();
  EXPECT_EQ(back["model_effective"], "m2");
  EXPECT_EQ(back["last_update"]["status"], "applied");
  EXPECT_EQ(back["last_update"]["update_id"], answer["update_id"]);
  EXPECT_EQ(config()["model_effective"], "m2");
}

TEST_F(NodeConfig, ANodeThatCannotTakeTheChangeRefusesItWithoutARevision) {
  post("/api/standin/nodes/" + node_ + "/fields", user_,
       json{{"standin_config_behaviour", "variant_busy"}});
  // The refusal leaves revision 3 unused, which is why the next write can name 3 again and
  // succeed.
  EXPECT_EQ(update(user_, 3, {{"model", "m"}, {"modelVariant", "high"}})["error"], "variant_busy");
  // Only a variant waits for the turn; a model change goes through.
  EXPECT_EQ(update(user_, 3, {{"model", "m"}})["ok"], true);
  post("/api/standin/nodes/" + node_ + "/fields", user_,
       json{{"standin_config_behaviour", "unsupported"}});
  EXPECT_EQ(update(user_, 4, {{"model", "n"}})["error"], "unsupported");
  // The model write made it 4, and the unsupported one added nothing.
  EXPECT_EQ(config()["config_revision"], 4);
}

}  // namespace
}  // namespace tessiva

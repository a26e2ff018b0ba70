// Node creation through /mcp: what a daemon refuses before anything is
// created, and a request that moves one step per read until the node exists
// with an idle session.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// The tests seed a daemon in a chosen state, ask it for a node through the create_node tool and
// then read the request until the node is there. Reads are what move a request forward, so the
// number of reads in a test is part of its meaning.
class NodeCreate : public Routes {
 protected:
  json call(const std::string& token, const json& args) {
    return tool_call(token, "create_node", args);
  }
  // The fields set how the daemon behaves: online or not, branches taken, runtimes not ready. The
  // check is a non-fatal one because a fatal assertion cannot be used in a function that returns a
  // value.
  std::string daemon(const std::string& name, const json& fields) {
    auto seeded = post("/api/standin/daemons", user_,
                       json{{"name", name}, {"network_id", network_}, {"fields", fields}});
    EXPECT_EQ(seeded.status, 200) << seeded.body;
    return seeded.value["daemon_node_id"];
  }
  // This covers requests in the fixture's own network without a department. The department test
  // builds its arguments itself, as it works in another network.
  json args(const std::string& daemon_id, const json& spec) {
    return json{{"daemon_node_id", daemon_id}, {"network_id", network_}, {"node_spec", spec}};
  }
};

TEST_F(NodeCreate, RefusesWhatTheDaemonWouldRefuse) {
  // This daemon is online and has one taken branch and one runtime that is not signed in. The
  // other rows that use it ask for opencode-cli, so that runtime state cannot be what refuses
  // them.
  std::string ready = daemon(
      "ready", {{"online", true},
                {"git_branches_taken", {"agent/taken"}},
                {"runtime_readiness", {{"codex-app-server", {{"state", "not_logged_in"}}}}}});
  std::string offline = daemon("gone", {{"online", false}});
  // Called for its effect: a node with this name now exists in the network, for the name conflict
  // row to meet. That row asks for "Taken-Name", so the comparison has to ignore case.
  node_token("taken-name");
  struct Case {
    const char* name;
    std::string token;
    json args;
    std::string error;
  };
  // A row breaks one rule and keeps the rest valid, so the error code shows which check refused
  // it. When adding a row, keep the name "a" free and the daemon online unless that is the point
  // of the row.
  const std::vector<Case> cases = {
      {"an offline daemon", user_, args(offline, {{"name", "a"}, {"runtime", "opencode-cli"}}),
       "daemon_offline"},
      {"an unknown daemon", user_, args("nope", {{"name", "a"}, {"runtime", "opencode-cli"}}),
       "daemon_not_found"},
      {"a runtime that is not signed in", user_,
       args(ready, {{"name", "a"}, {"runtime", "codex-app-server"}}), "runtime_not_ready"},
      {"a taken name in another case", user_,
       args(ready, {{"name", "Taken-Name"}, {"runtime", "opencode-cli"}}), "node_name_conflict"},
      {"the home directory", user_,
       args(ready, {{"name", "a"}, {"runtime", "opencode-cli"}, {"workdir", "~"}}),
       "workdir_is_home"},
      {"another network's person", other_user_,
       args(ready, {{"name", "a"}, {"runtime", "opencode-cli"}}), "access_denied"},
      {"a daemon provider the daemon does not hold", user_,
       args(ready,
            {{"name", "a"},
             {"runtime", "opencode-cli"},
             {"flags",
              {{"daemonProvider",
                {{"revision", 1}, {"provider_id", "hub_x"}, {"auth_id", "k"}, {"model", "m"}}}}}}),
       "invalid_daemon_provider_create"},
      {"a worktree branch the repository already has", user_,
       args(ready, {{"name", "a"},
                    {"runtime", "opencode-cli"},
                    {"git_worktree", {{"enabled", true}, {"branch", "agent/taken"}}}}),
       "git_worktree_branch_exists"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.token, c.args);
    EXPECT_EQ(reply["ok"], false) << c.name << reply;
    EXPECT_EQ(reply["error"], c.error) << c.name << reply;
  }
}

TEST_F(NodeCreate, TheRequestAdvancesOnReadsUntilTheNodeIsIdle) {
  std::string id = daemon("box", {{"online", true}, {"can_create_nodes", true}});
  auto created = call(user_, args(id, {{"name", "helper"},
                                       {"runtime", "opencode-cli"},
                                       {"model", "m1"},
                                       {"workdir", "/srv/helper"}}));
  ASSERT_EQ(created["ok"], true) << created;
  std::string rid = created["request_id"];
  std::vector<std::string> seen;
  json last;
  // Two reads bring the request to its end, and the third shows that it stays there: started,
  // succeeded, succeeded.
  for (int i = 0; i < 3; ++i) {
    auto read =
        get("/api/node-create-requests?request_id=" + rid + "&network_id=" + network_, user_);
    ASSERT_EQ(read.status, 200) << read.body;
    last = read.value["request"];
    seen.push_back(last["status"]);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"started", "succeeded", "succeeded"}));
  EXPECT_EQ(last["child_name"], "helper");
  auto status = get("/api/status?network_id=" + network_, user_).value;
  bool idle = false;
  // The alias alone is not enough. The session must also be idle and carry the node id the request
  // reported, which ties the request's result to the session the Hub lists.
  for (const auto& s : status["sessions"]) {
    if (s["alias"] == "helper")
      idle = s["status"] == "idle" && s["node_id"] == last["child_node_id"];
  }
  EXPECT_TRUE(idle) << status;
  // Someone outside the network gets 404 for a request that does exist.
  EXPECT_EQ(get("/api/node-create-requests?request_id=" + rid, other_user_).status, 404);
  // The same call that was accepted at first is refused now, because the finished request left a
  // node named "helper" behind.
  EXPECT_EQ(call(user_, args(id, {{"name", "helper"}, {"runtime", "opencode-cli"}}))["error"],
            "node_name_conflict");
}

TEST_F(NodeCreate, AnOlderHubAcceptsWithoutARequestIdAndTheWorktreeReachesTheNode) {
  std::string bare = daemon("bare", {{"online", true}, {"create_without_request_id", true}});
  auto accepted = call(user_, args(bare, {{"name", "quiet"}, {"runtime", "opencode-cli"}}));
  // The whole answer is compared, so an extra key such as a request_id would fail the test.
  EXPECT_EQ(accepted, (json{{"ok", true}})) << accepted;

  std::string id = daemon("repo-box", {{"online", true}});
  json worktree{{"enabled", true}, {"branch", "agent/w1"}};
  auto created = call(
      user_,
      args(id, {{"name", "isolated"}, {"runtime", "opencode-cli"}, {"git_worktree", worktree}}));
  ASSERT_EQ(created["ok"], true) << created;
  std::string rid = created["request_id"];
  // Two reads are what it takes to reach "succeeded", as the test above shows. The answers are
  // dropped because the node itself is checked next.
  for (int i = 0; i < 2; ++i) get("/api/node-create-requests?request_id=" + rid, user_);
  auto nodes = get("/api/nodes?network_id=" + network_ + "&alias=isolated", user_).value;
  // The size is checked fatally before index 0 is used.
  ASSERT_EQ(nodes["nodes"].size(), 1u) << nodes;
  // The worktree settings must arrive unchanged, with the same keys and values that were sent.
  EXPECT_EQ(nodes["nodes"][0]["git_worktree"], worktree);
}

// A department given with the creation places the new node there, but only
// where the caller may: the network's managers anywhere, a member in the
// department they belong to or lead.
TEST_F(NodeCreate, ANewNodeIsPlacedInADepartmentTheCallerMayUse) {
  // A separate network is made so that bob is a member of it while alice stays its owner; the two
  // tokens then stand for a manager and a plain member.
  std::string shared =
      post("/api/standin/networks", user_, json{{"members", {{{"username", "bob"}}}}})
          .value["network_id"];
  // The department's leader is given by user id, so bob's is read with his own token first.
  std::string bob = get("/api/auth/me", other_user_).value["user"]["user_id"];
  std::string departments = "/api/networks/" + shared + "/departments";
  // Bob leads "rnd" but has no tie to "ops". That gives one department he may use and one he may
  // not.
  ASSERT_EQ(post(departments, user_, json{{"id", "rnd"}, {"name", "研发"}, {"leader_user_id", bob}})
                .status,
            200);
  ASSERT_EQ(post(departments, user_, json{{"id", "ops"}, {"name", "运维"}}).status, 200);
  auto seeded = post("/api/standin/daemons", user_,
                     json{{"name", "box"}, {"network_id", shared}, {"fields", {{"online", true}}}});
  ASSERT_EQ(seeded.status, 200) << seeded.body;
  std::string box = seeded.value["daemon_node_id"];
  // The department is passed as JSON so that a test can send a number or null as well as a text.
  auto create = [&](const std::string& token, const std::string& name, const json& department) {
    return call(token, json{{"daemon_node_id", box},
                            {"network_id", shared},
                            {"node_spec", {{"name", name}, {"runtime", "opencode-cli"}}},
                            {"department_id", department}});
  };
  struct Refused {
    const char* what;
    std::string token;
    json department;
    const char* error;
  };
  const Refused refused[] = {
      {"a department that does not exist", user_, "gone", "department_not_found"},
      {"a department the member neither leads nor belongs to", other_user_, "ops",
       "department_scope_denied"},
      {"a department id of a number", user_, 7, "invalid_department_id"},
  };
  for (const auto& c : refused) {
    // The rows share one node name, which works because a refused call creates nothing; otherwise
    // a later row would meet a name conflict.
    auto reply = create(c.token, "refused", c.department);
    EXPECT_EQ(reply["error"], c.error) << c.what << reply;
    EXPECT_EQ(reply["field"], "department_id") << c.what;
  }
  // Creates a node, moves the request to its end with two reads and returns the department the Hub
  // lists for it. The list is read as the owner whoever created the node.
  auto placed = [&](const std::string& token, const std::string& name, const json& department) {
    auto reply = create(token, name, department);
    EXPECT_EQ(reply["ok"], true) << name << reply;
    // The empty default keeps a refused reply, which has no request id, from throwing here; the
    // check above has already recorded the failure.
    std::string rid = reply.value("request_id", "");
    for (int i = 0; i < 2; ++i) get("/api/node-create-requests?request_id=" + rid, token);
    auto nodes = get("/api/nodes?network_id=" + shared, user_).value["nodes"];
    for (const auto& n : nodes) {
      // A node without a department gives null. A node that is not listed gives the text "missing"
      // below, so it cannot pass for an unplaced one.
      if (n["alias"] == name) return n.value("department_id", json());
    }
    return json("missing");
  };
  // The owner may use "ops" without belonging to it, bob may use "rnd" because he leads it, and a
  // null department is accepted and leaves the node unplaced.
  EXPECT_EQ(placed(user_, "by-owner", "ops"), "ops");
  EXPECT_EQ(placed(other_user_, "by-leader", "rnd"), "rnd");
  EXPECT_EQ(placed(user_, "unplaced", nullptr), json());
}

}  // namespace
}  // namespace tessiva

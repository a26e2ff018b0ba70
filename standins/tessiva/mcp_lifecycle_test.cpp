// The node lifecycle tools of /mcp: who may call them, which node they reach,
// and the record the Hub keeps of each request.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Adds two shortcuts to the shared fixture, which provides the users, networks and HTTP helpers
// that the tests use.
class McpLifecycle : public Routes {
 protected:
  // The tool's payload, parsed; the refusal text as {"tool_error": text}.
  json call(const std::string& token, const std::string& tool, const json& args) {
    return tool_call(token, tool, args);
  }
  // The argument is compared with the node's alias, so pass "worker" and not the token that
  // node_token returned. An empty result means that no node has the alias, which the tests assert
  // against before going on.
  std::string node_id_of(const std::string& token) {
    // A node token's own report tells nothing of its id; the light list does.
    auto nodes = get("/api/nodes?light=1&network_id=" + network_, user_).value["nodes"];
    for (const auto& n : nodes) {
      if (n["alias"] == token) return n["node_id"];
    }
    return "";
  }
};

TEST_F(McpLifecycle, ListsTheToolsAndAnswersARequestIdForANodeOfTheCallersNetwork) {
  auto listed = post("/mcp", user_, json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
  std::vector<std::string> names;
  for (const auto& tool : listed.value["result"]["tools"]) names.push_back(tool["name"]);
  // Compares the whole list, order included, so adding, removing or moving a tool means changing
  // this list as well.
  EXPECT_EQ(names, (std::vector<std::string>{"report_status",         "start_node",
                                             "restart_node",          "stop_node",
                                             "delete_node",           "daemon_provider_snapshot",
                                             "create_node",           "request_adopt_node",
                                             "update_node_config",    "read_node_rules_file",
                                             "write_node_rules_file", "list_node_files",
                                             "read_node_file",        "tail_node_logs",
                                             "list_node_skills",      "get_rules_file_result",
                                             "read_opencode_catalog", "get_opencode_catalog",
                                             "start_agy_login",       "submit_agy_login_code"}));

  std::string worker_token = node_token("worker");
  std::string node = node_id_of("worker");
  ASSERT_FALSE(node.empty());
  auto started = call(user_, "start_node", {{"node_id", node}, {"network_id", network_}});
  EXPECT_EQ(started["ok"], true) << started;
  EXPECT_EQ(started["op"], "start_node");
  // rfind with position 0 finds the prefix at the very start or not at all, so 0 means that the id
  // begins with "lcr_".
  EXPECT_EQ(started["request_id"].get<std::string>().rfind("lcr_", 0), 0u);
  // Stopping names its node with "child_node_id", where starting uses "node_id"; a case below
  // checks that the wrong name is refused.
  auto stopped = call(user_, "stop_node",
                      {{"child_node_id", node}, {"network_id", network_}, {"force", true}});
  EXPECT_EQ(stopped["ok"], true) << stopped;
  EXPECT_NE(stopped["request_id"], started["request_id"]);

  auto audit = get("/api/nodes/" + node + "/lifecycle-audit?limit=5", user_).value;
  std::vector<std::string> actions;
  for (const auto& row : audit["audits"]) actions.push_back(row["action"]);
  // Newest first: the start was requested before the stop but is listed after it.
  EXPECT_EQ(actions, (std::vector<std::string>{"stop_node", "start_node"})) << audit;

  struct Case {
    const char* name;
    std::string token;
    std::string tool;
    json args;
    std::string error;
  };
  // Each case expects its own error code. For "cross_network_node" the caller names a network they
  // do belong to, so the membership check passes and the node's own network is what gets the
  // request refused.
  const std::vector<Case> cases = {
      {"a node's own token",
       worker_token,
       "restart_node",
       {{"node_id", node}, {"network_id", network_}},
       "user_token_required"},
      {"another network's person",
       other_user_,
       "restart_node",
       {{"node_id", node}, {"network_id", network_}},
       "access_denied"},
      {"a node of another network",
       other_user_,
       "restart_node",
       {{"node_id", node}, {"network_id", other_network_}},
       "cross_network_node"},
      {"an unknown node",
       user_,
       "restart_node",
       {{"node_id", "node_nope"}, {"network_id", network_}},
       "node_not_found"},
      {"stop by the node id argument",
       user_,
       "stop_node",
       {{"node_id", node}, {"network_id", network_}},
       "node_id_required"},
      {"no network", user_, "start_node", {{"node_id", node}}, "network_id_required"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after one fails, and the case's name in
  // the message tells which it was.
  for (const auto& c : cases) {
    auto out = call(c.token, c.tool, c.args);
    EXPECT_EQ(out["ok"], false) << c.name << ": " << out;
    EXPECT_EQ(out["error"], c.error) << c.name;
  }
}

// What the start watch and the delete watch of a client see: start moves a
// stopped node to "starting" and refuses one already starting or running,
// stop and delete refuse a node with tasks in flight unless forced, restart
// refuses it always, and a delete that removes a worktree is read back until
// its supervisor answers.
TEST_F(McpLifecycle, MovesTheNodeAlongRefusesBusyNodesAndReadsRequestsBack) {
  // Called for its effect, a node with this alias; the token itself is not needed here.
  node_token("worker");
  std::string node = node_id_of("worker");
  ASSERT_FALSE(node.empty());
  // Puts the node into a given state directly. ASSERT needs a function that returns void, and on
  // failure it leaves just this lambda, not the test.
  auto fields = [&](const json& f) {
    ASSERT_EQ(post("/api/standin/nodes/" + node + "/fields", user_, f).status, 200);
  };
  // Gives null when the node is not listed or has no state, so a comparison with a state name
  // fails cleanly instead of indexing an empty list.
  auto state = [&] {
    auto nodes = get("/api/nodes?node_id=" + node, user_).value["nodes"];
    return nodes.empty() ? json() : nodes[0].value("lifecycle_state", json());
  };
  const json start{{"node_id", node}, {"network_id", network_}};
  fields({{"lifecycle_state", "running"}});
  // A running node and a starting one are refused with different codes, so the same call is made
  // from "running", from "stopped" and again right after the start that succeeded.
  EXPECT_EQ(call(user_, "start_node", start)["error"], "node_not_stopped");
  fields({{"lifecycle_state", "stopped"}});
  EXPECT_EQ(call(user_, "start_node", start)["ok"], true);
  EXPECT_EQ(state(), "starting");
  EXPECT_EQ(call(user_, "start_node", start)["error"], "node_already_starting");

  fields({{"lifecycle_state", "running"}, {"standin_in_flight_count", 2}});
  const json stop{{"child_node_id", node}, {"network_id", network_}};
  auto busy = call(user_, "stop_node", stop);
  EXPECT_EQ(busy["error"], "node_busy_in_flight") << busy;
  EXPECT_EQ(busy["in_flight_count"], 2);
  // The refused stop must leave the node as it was.
  EXPECT_EQ(state(), "running");
  auto restart = call(user_, "restart_node", start);
  EXPECT_EQ(restart["error"], "node_busy_in_flight") << restart;
  EXPECT_EQ(restart["in_flight_count"], 2);
  // Force goes into a copy, because the unforced arguments are used again below to build the
  // delete.
  json forced = stop;
  forced["force"] = true;
  EXPECT_EQ(call(user_, "stop_node", forced)["ok"], true);
  EXPECT_EQ(state(), "stopped");

  // The delete is sent without force, so with tasks still counted it could be refused as busy
  // before the alias check is reached.
  fields({{"standin_in_flight_count", 0}});
  json del = stop;
  // Differs from the real alias in its capital letter alone, which shows that the confirmation is
  // case-sensitive.
  del["confirm_alias"] = "Worker";
  EXPECT_EQ(call(user_, "delete_node", del)["error"], "confirm_alias_mismatch");
  del["confirm_alias"] = "worker";
  del["remove_worktree"] = true;
  auto deleted = call(user_, "delete_node", del);
  ASSERT_EQ(deleted["ok"], true) << deleted;
  std::string id = deleted["request_id"];
  auto read = [&](const std::string& kind) {
    return get("/api/node-lifecycle-requests?kind=" + kind + "&request_id=" + id +
                   "&network_id=" + network_,
               user_)
        .value["request"];
  };
  // The whole object is compared, so a pending request must have no "error" field yet. The next
  // line reads the same id as a "stop" and gets null, since a request is found just under its own
  // kind.
  EXPECT_EQ(read("delete"), (json{{"kind", "delete"}, {"request_id", id}, {"status", "pending"}}));
  EXPECT_TRUE(read("stop").is_null());
  // Plays the supervisor's reply. The reads after it must show both the failed status and its
  // error text.
  ASSERT_EQ(post("/api/standin/lifecycle-requests", user_,
                 json{{"request_id", id}, {"status", "stop_failed"}, {"error", "dirty"}})
                .status,
            200);
  EXPECT_EQ(read("delete")["status"], "stop_failed");
  EXPECT_EQ(read("delete")["error"], "dirty");
}

}  // namespace
}  // namespace tessiva

// Adopting a node started by hand and the session control of OpenCode
// nodes: what a client reads back after each request and how tests settle
// or steer them.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

class AdoptAndControl : public Routes {
 protected:
  std::string node_id_of(const std::string& alias) {
    auto nodes = get("/api/nodes?light=1&network_id=" + network_, user_).value["nodes"];
    for (const auto& n : nodes) {
      if (n["alias"] == alias) return n["node_id"];
    }
    return "";
  }
  json node_row(const std::string& id) {
    auto nodes = get("/api/nodes?node_id=" + id, user_).value["nodes"];
    return nodes.empty() ? json() : nodes[0];
  }
};

TEST_F(AdoptAndControl, AnAdoptionIsPendingOnTheNodeUntilItsDaemonSettlesIt) {
  node_token("worker");
  node_token("daemon-box");
  const std::string node = node_id_of("worker");
  const std::string daemon = node_id_of("daemon-box");
  ASSERT_FALSE(node.empty());
  json args{{"node_id", node},
            {"daemon_node_id", daemon},
            {"workdir", "/srv/worker"},
            {"network_id", network_}};

  EXPECT_EQ(tool_call(user_, "request_adopt_node",
                      {{"node_id", node},
                       {"daemon_node_id", daemon},
                       {"workdir", "srv"},
                       {"network_id", network_}})["error"],
            "invalid_workdir");
  EXPECT_EQ(tool_call(other_user_, "request_adopt_node", args)["error"], "adopt_forbidden");

  auto asked = tool_call(user_, "request_adopt_node", args);
  ASSERT_EQ(asked["ok"], true) << asked;
  const std::string rid = asked["request_id"];
  EXPECT_EQ(node_row(node)["adoption"], (json{{"status", "pending"}, {"request_id", rid}}));
  auto read =
      get("/api/node-lifecycle-requests?kind=adopt&request_id=" + rid + "&network_id=" + network_,
          user_);
  EXPECT_EQ(read.value["request"]["status"], "pending");
  EXPECT_EQ(read.value["request"]["node_id"], node);

  ASSERT_EQ(
      post("/api/standin/lifecycle-requests", user_, {{"request_id", rid}, {"status", "active"}})
          .status,
      200);
  EXPECT_EQ(node_row(node)["managed"], "adopted");
  EXPECT_EQ(tool_call(user_, "request_adopt_node", args)["error"], "node_already_adopted");
}

TEST_F(AdoptAndControl, AControlRequestIsPendingOnceThenDoneWithTheSessionState) {
  node_token("coder");
  const std::string node = node_id_of("coder");
  auto enqueue = [&](const json& body) { return post("/api/node-session-control", user_, body); };
  auto read = [&](const std::string& rid) {
    return get("/api/node-session-control/" + rid + "?network_id=" + network_, user_);
  };

  auto state = enqueue({{"network_id", network_}, {"node_id", node}, {"operation", "state"}});
  ASSERT_EQ(state.status, 200) << state.body;
  const std::string rid = state.value["request_id"];
  EXPECT_EQ(rid.rfind("sc_", 0), 0u);
  EXPECT_EQ(read(rid).value["status"], "pending");
  auto done = read(rid).value;
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["result"]["state"]["active"], true);
  EXPECT_EQ(done["result"]["state"]["can_request_background"], true);

  // A background request names the session it expects.
  EXPECT_EQ(
      enqueue({{"network_id", network_}, {"node_id", node}, {"operation", "background"}}).status,
      400);
  json expected{{"session_id", done["result"]["state"]["session_id"]},
                {"binding_id", done["result"]["state"]["binding_id"]}};
  auto bg = enqueue({{"network_id", network_},
                     {"node_id", node},
                     {"operation", "background"},
                     {"expected", expected}});
  const std::string bg_id = bg.value["request_id"];
  EXPECT_EQ(bg_id.rfind("bg_", 0), 0u);
  read(bg_id);
  auto processed = read(bg_id).value;
  EXPECT_EQ(processed["result"]["outcome"], "request_processed");
  EXPECT_EQ(processed["result"]["state"]["session_id"], expected["session_id"]);

  ASSERT_EQ(post("/api/standin/nodes/" + node + "/fields", user_,
                 {{"standin_session_control", "already_idle"}})
                .status,
            200);
  auto idle_id = enqueue({{"network_id", network_},
                          {"node_id", node},
                          {"operation", "background"},
                          {"expected", expected}})
                     .value["request_id"]
                     .get<std::string>();
  read(idle_id);
  EXPECT_EQ(read(idle_id).value["result"]["outcome"], "already_idle");

  ASSERT_EQ(post("/api/standin/nodes/" + node + "/fields", user_,
                 {{"standin_session_control", "missing"}})
                .status,
            200);
  EXPECT_EQ(enqueue({{"network_id", network_}, {"node_id", node}, {"operation", "state"}}).status,
            404);
  EXPECT_EQ(read("sc_0_nope").status, 404);
  EXPECT_EQ(post("/api/node-session-control", other_user_,
                 {{"network_id", network_}, {"node_id", node}, {"operation", "state"}})
                .status,
            403);
}

}  // namespace
}  // namespace tessiva

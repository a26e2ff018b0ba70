// The Antigravity sign-in tools: a start hands back a Google link through
// the request results, a submit signs the node in or fails as the node
// would, and nobody outside the node's network reaches it.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Each test works on a node called "worker" and reaches the tools through the same call path,
// varying only the token and arguments.
class McpAgyLogin : public Routes {
 protected:
  json call(const std::string& token, const std::string& tool, const json& args) {
    return tool_call(token, tool, args);
  }
  // Reads as user_ whichever token made the request, and serves both starts and submits, since
  // either one hands back a request_id.
  json result(const std::string& request_id) {
    return call(user_, "get_rules_file_result", {{"request_id", request_id}});
  }
  // A started login: its request's result and the session inside it.
  std::pair<std::string, json> started(const std::string& node) {
    auto start = call(user_, "start_agy_login", {{"node_id", node}, {"network_id", network_}});
    EXPECT_EQ(start["ok"], true) << start;
    std::string rid = start["request_id"];
    auto read = result(rid);
    EXPECT_EQ(read["status"], "done") << read;
    // The session travels as JSON text inside the result's content string, so it needs this second
    // parse before url or login_id can be read.
    return {rid, json::parse(read["content"].get<std::string>())};
  }
  // The node has to exist before the listing is fetched, so the token is requested first and its
  // value dropped. Aliases are compared because the listing is what reveals the id; with no match
  // the result is an empty string.
  std::string node_id() {
    node_token("worker");
    auto nodes = get("/api/nodes?light=1&network_id=" + network_, user_).value["nodes"];
    for (const auto& n : nodes) {
      if (n["alias"] == "worker") return n["node_id"];
    }
    return "";
  }
};

TEST_F(McpAgyLogin, AStartGivesAGoogleLinkAndAnAcceptedCodeSignsTheNodeIn) {
  std::string node = node_id();
  auto [rid, session] = started(node);
  // rfind with start position 0 can match only at index 0, which makes this a prefix test: a link
  // that merely contains the address further on gives npos.
  EXPECT_EQ(session["url"].get<std::string>().rfind("https://accounts.google.com/", 0), 0u);
  EXPECT_GT(session["expires_at"].get<int64_t>(), 0);

  auto submit = call(user_, "submit_agy_login_code",
                     {{"request_id", rid}, {"login_id", session["login_id"]}, {"code", "4/0Ab-x"}});
  ASSERT_EQ(submit["ok"], true) << submit;
  auto done = result(submit["request_id"]);
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["op"], "agy_login_submit");
  EXPECT_FALSE(done.contains("error"));
  // The state is read from the node listing as well as from the request result, so the test shows
  // that the submit changed the node itself.
  auto nodes = get("/api/nodes?node_id=" + node, user_).value["nodes"];
  EXPECT_EQ(nodes[0]["agy_login_state"], "logged_in");
  // The code itself is kept nowhere the Hub answers from.
  EXPECT_EQ(get("/api/nodes?node_id=" + node, user_).body.find("4/0Ab-x"), std::string::npos);
  EXPECT_EQ(done.dump().find("4/0Ab-x"), std::string::npos);
}

TEST_F(McpAgyLogin, RefusalsOfTheSubmit) {
  std::string node = node_id();
  auto [rid, session] = started(node);
  // A refusal can surface in three places, and each row fills exactly one of the last three
  // fields. A nullptr skips that check in the loop.
  struct Case {
    const char* name;
    json args;
    const char* error;       // the payload's error, or
    const char* tool_error;  // the tool's own failure text
    const char* result_error;
  };
  // All rows share one started login, so a refused submit must leave it usable. The last row
  // depends on that: it expects a request of its own, which then reads back as failed.
  const std::vector<Case> cases = {
      {"an unknown request",
       {{"request_id", "nope"}, {"login_id", session["login_id"]}, {"code", "c"}},
       "login_request_not_found",
       nullptr,
       nullptr},
      {"another login's id",
       {{"request_id", rid}, {"login_id", "other"}, {"code", "c"}},
       "login_request_not_found",
       nullptr,
       nullptr},
      {"no code",
       {{"request_id", rid}, {"login_id", session["login_id"]}, {"code", ""}},
       "invalid_login_code_payload",
       nullptr,
       nullptr},
      {"the older Hub",
       {{"request_id", rid}, {"login_id", session["login_id"]}, {"code", "alias-undefined"}},
       nullptr,
       "ReferenceError: alias is not defined",
       nullptr},
      {"a code the node refuses",
       {{"request_id", rid}, {"login_id", session["login_id"]}, {"code", "invalid-code"}},
       nullptr,
       nullptr,
       "invalid_code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = call(user_, "submit_agy_login_code", c.args);
    if (c.error) {
      EXPECT_EQ(answer["error"], c.error) << answer;
    }
    if (c.tool_error) {
      EXPECT_EQ(answer["tool_error"], c.tool_error);
    }
    if (c.result_error) {
      auto read = result(answer["request_id"]);
      EXPECT_EQ(read["status"], "failed");
      EXPECT_EQ(read["error"], c.result_error);
    }
  }
  // The default "" covers a node that carries no login state at all.
  EXPECT_NE(get("/api/nodes?node_id=" + node, user_).value["nodes"][0].value("agy_login_state", ""),
            "logged_in");
}

TEST_F(McpAgyLogin, OnlyAPersonOfTheNodesNetworkStartsOne) {
  std::string node = node_id();
  // A user from outside the network is told that the node was not found, while a node's own token
  // is turned away for its kind.
  EXPECT_EQ(call(other_user_, "start_agy_login", {{"node_id", node}})["error"], "node_not_found");
  EXPECT_EQ(call(node_token("helper"), "start_agy_login", {{"node_id", node}})["error"],
            "user_token_required");
  // The alias together with the network id names the node as well as node_id does.
  EXPECT_EQ(call(user_, "start_agy_login", {{"alias", "worker"}, {"network_id", network_}})["ok"],
            true);
}

}  // namespace
}  // namespace tessiva

// Device sign-ins relayed to a node, against a running stand-in: a start is
// pending until the node answers with its code, a second start is told which
// request is already running, a login named by id reports its state without
// starting another, and only the node's own network may ask.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

class RuntimeLogin : public Routes {
 protected:
  // The base SetUp comes first because the calls after it use the user token and the routes it
  // prepares. The node's id is then looked up by alias, since the login routes are addressed by
  // id.
  void SetUp() override {
    Routes::SetUp();
    node_token("worker", "/home/a/.ravo/worker/config.json");
    node_ = get("/api/nodes?alias=worker", user_).value["nodes"][0]["node_id"];
  }
  // Without a request id this is the address for starting, asking and cancelling; with one it is
  // the address for reading that request. For example, codex and r-none give
  // /api/nodes/<node_>/codex-login/r-none?wait_ms=0.
  std::string path(const std::string& runtime, const std::string& rid = "") {
    return "/api/nodes/" + node_ + "/" + runtime + "-login" + (rid.empty() ? "" : "/" + rid) +
           "?wait_ms=0";
  }
  std::string node_;
};

TEST_F(RuntimeLogin, StartReadFinishAndCancel) {
  // Both runtimes run against the same node, so the second pass also shows that a finished codex
  // login does not block a grok one.
  for (const std::string runtime : {"codex", "grok"}) {
    auto start = post(path(runtime), user_, json{{"action", "start"}});
    ASSERT_EQ(start.status, 202) << runtime << start.body;
    EXPECT_EQ(start.value["pending"], true);
    std::string rid = start.value["request_id"];

    auto again = post(path(runtime), user_, json{{"action", "start"}});
    EXPECT_EQ(again.status, 409) << runtime;
    // The refusal still carries the id of the request already running, so a client that gets a 409
    // can go on reading that one.
    EXPECT_EQ(again.value["request_id"], rid) << runtime;

    auto read = get(path(runtime, rid), user_).value;
    // Two statuses are nested here: the outer one says the node has answered the request, the
    // inner one says how far the sign-in itself has come. A done request can therefore hold a
    // login that is still awaiting_user.
    EXPECT_EQ(read["status"], "done");
    const json& view = read["result"];
    EXPECT_EQ(view["status"], "awaiting_user") << runtime;
    EXPECT_EQ(view["challenge"]["userCode"], "ABCD-1234");
    EXPECT_GT(view["challenge"]["expiresAt"].get<int64_t>(), 0);
    std::string login = view["loginId"];

    // Naming the login reports it; it does not start another.
    auto status = post(path(runtime), user_, json{{"action", "start"}, {"login_id", login}});
    EXPECT_EQ(status.value["result"]["loginId"], login);
    EXPECT_EQ(status.value["result"]["status"], "awaiting_user");

    // Plays the user's part by finishing the sign-in from outside. This route takes the request
    // id, while start and cancel name the login by its login id, so the two must not be swapped.
    ASSERT_EQ(post("/api/standin/logins/" + rid, user_,
                   json{{"status", "authenticated"}, {"account", "someone@example.com"}})
                  .status,
              200);
    status = post(path(runtime), user_, json{{"action", "start"}, {"login_id", login}});
    EXPECT_EQ(status.value["result"]["status"], "authenticated");
    EXPECT_EQ(status.value["result"]["account"], "someone@example.com");
    auto node = get("/api/nodes?node_id=" + node_, user_).value["nodes"][0];
    // The field name is built from the runtime, giving codex_login_state and grok_login_state, so
    // each pass checks its own field on the shared node.
    EXPECT_EQ(node[runtime + "_login_state"], "logged_in") << runtime;

    // A finished login cannot be cancelled any more.
    auto cancel = post(path(runtime), user_, json{{"action", "cancel"}, {"login_id", login}});
    EXPECT_EQ(cancel.value["cancelled"], false);
  }

  // The codex login from the loop has ended as authenticated, so this start opens a fresh one that
  // can still be cancelled.
  std::string rid = post(path("codex"), user_, json{{"action", "start"}}).value["request_id"];
  std::string login = get(path("codex", rid), user_).value["result"]["loginId"];
  auto cancel = post(path("codex"), user_, json{{"action", "cancel"}, {"login_id", login}});
  EXPECT_EQ(cancel.value["cancelled"], true);
  EXPECT_EQ(get("/api/standin/logins/" + rid, user_).value["login"]["status"], "cancelled");
}

TEST_F(RuntimeLogin, RefusalsTheDialogTellsApart) {
  // This token is made for the same network, so the refusal below comes from its being a node's
  // token and not from the network it belongs to.
  std::string node_token_value =
      post("/api/auth/node-token", user_, json{{"network_id", network_}, {"node_name", "other"}})
          .value["token"];
  struct Case {
    const char* what;
    std::string method, path, token;
    json body;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"a node's token", "POST", path("codex"), node_token_value, json{{"action", "start"}}, 403,
       "user_token_required"},
      {"another network's user", "POST", path("codex"), other_user_, json{{"action", "start"}}, 403,
       "permission_denied"},
      {"an unknown node", "POST", "/api/nodes/nope/codex-login", user_, json{{"action", "start"}},
       404, "node_not_found"},
      {"an unknown action", "POST", path("grok"), user_, json{{"action", "reset"}}, 400,
       "invalid_action"},
      {"an unknown request", "GET", path("codex", "r-none"), user_, json(), 404,
       "request_not_found"},
  };
  for (const auto& c : cases) {
    // The body is left out for a GET, which is why the unknown request case carries an empty json
    // value.
    auto reply = c.method == "GET" ? get(c.path, c.token) : post(c.path, c.token, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.value["error"], c.error) << c.what;
  }
  // This one stays outside the table because it checks the ok flag and the error in the body and
  // leaves the HTTP status alone.
  auto unknown = post(path("codex"), user_, json{{"action", "start"}, {"login_id", "lg-x"}});
  EXPECT_EQ(unknown.value["ok"], false);
  EXPECT_EQ(unknown.value["error"], "login_not_found");
}

}  // namespace
}  // namespace tessiva

// Node settings, their audit and the reads that show them, against a running
// stand-in: each write is stored, echoed and audited, refused with the reason
// a screen can show, and a node of another network is never reachable.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

// Fixture with one node on each side: node_ "worker" in alice's network, and foreign_node_ in
// bob's, which alice must not reach.
class NodeAccess : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    node_token("worker", "/home/a/.ravo/worker/config.json");
    // The node's id is looked up by its alias, since the settings routes address nodes by id.
    node_ = get("/api/nodes?alias=worker", user_).value["nodes"][0]["node_id"];
    post("/api/auth/node-token", other_user_,
         json{{"network_id", other_network_}, {"node_name", "theirs"}});
    // Read with bob's token, as the node lies in his network.
    foreign_node_ = get("/api/nodes", other_user_).value["nodes"][0]["node_id"];
  }
  std::string node_;
  std::string foreign_node_;
};

TEST_F(NodeAccess, WritesAreEchoedAndAuditedAndBadValuesExplained) {
  struct Case {
    const char* what;
    std::string action;
    json body;
    int status;
    const char* key;  // echoed under this key
  };
  // The order matters for the checks after the loop. The refused empty mode follows the accepted
  // "auto", and the refused level "root" follows the accepted grant, so both stored values have to
  // survive a bad write.
  const Case cases[] = {
      {"permission mode", "permission-mode", json{{"mode", "auto"}}, 200, "permission_mode"},
      {"empty mode", "permission-mode", json{{"mode", ""}}, 400, nullptr},
      {"peers", "peer-allowlist", json{{"peers", {"a", "b"}}}, 200, "peers"},
      {"peers cleared", "peer-allowlist", json{{"peers", nullptr}}, 200, "peers"},
      {"peers not a list", "peer-allowlist", json{{"peers", "a"}}, 400, nullptr},
      {"tools with a number", "tool-allowlist", json{{"tools", {"x", 1}}}, 400, nullptr},
      {"tools missing", "tool-allowlist", json::object(), 400, nullptr},
      {"senders", "inbox-allowlist", json{{"senders", {"alice"}}}, 200, "senders"},
      {"avatar", "avatar", json{{"avatar_url", "https://example.test/a.png"}}, 200, "avatar_url"},
      {"avatar of a number", "avatar", json{{"avatar_url", 3}}, 400, nullptr},
      {"grants", "grants",
       json{{"grants",
             {{{"capability", "task"},
               {"scope_kind", "user"},
               {"scope_id", "u1"},
               {"level", "write"}}}}},
       200, "grants"},
      {"an unknown level", "grants",
       json{{"grants",
             {{{"capability", "task"},
               {"scope_kind", "user"},
               {"scope_id", "u1"},
               {"level", "root"}}}}},
       400, nullptr},
      {"an unknown setting", "colour", json::object(), 404, nullptr},
  };
  for (const auto& c : cases) {
    auto reply = put("/api/nodes/" + node_ + "/" + c.action, user_, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    // A 400 has to carry all three texts for a screen; the 404 for an unknown setting is not held
    // to that.
    if (c.status == 400) {
      for (const char* key : {"reason", "hint", "message"}) {
        EXPECT_TRUE(reply.value[key].is_string()) << c.what << " " << key;
      }
    }
    if (c.key) {
      // The mode is sent as "mode" but echoed as "permission_mode"; the other settings use one
      // name both ways. The key is compared as a std::string because comparing two char pointers
      // would not compare the text.
      const json& sent = c.key == std::string("permission_mode") ? c.body["mode"] : c.body[c.key];
      EXPECT_EQ(reply.value[c.key], sent) << c.what;
    }
  }
  auto second = put("/api/nodes/" + node_ + "/permission-mode", user_, json{{"mode", "ask"}});
  // "auto" is the first case's value, so the empty mode sent after it was not stored.
  EXPECT_EQ(second.value["previous"], "auto");

  auto grants = get("/api/nodes/" + node_ + "/grants", user_).value;
  EXPECT_EQ(grants["grants"].size(), 1u);
  EXPECT_TRUE(grants["capabilities"].is_array() && grants["scopes"].is_array() &&
              grants["levels"].is_array());

  auto audit = get("/api/nodes/" + node_ + "/lifecycle-audit?limit=2", user_).value;
  // count is the number of entries returned, here cut to 2 by the limit, and not the total. The
  // newest entry comes first, so entry 0 is the change to "ask" just made.
  EXPECT_EQ(audit["count"], 2);
  EXPECT_EQ(audit["audits"][0]["action"], "permission_mode_changed");
  EXPECT_EQ(audit["audits"][0]["actor"], "alice");
  EXPECT_EQ(audit["network_id"], network_);
  auto network_audit =
      get("/api/node-lifecycle-audit?network_id=" + network_ + "&limit=500", user_).value;
  // Six cases in the table succeed, and the change to "ask" makes seven. Refused writes are
  // therefore not audited. A new accepted case in the table changes this number.
  EXPECT_EQ(network_audit["count"], 7);
  EXPECT_EQ(get("/api/node-lifecycle-audit", user_).value["error"], "missing_network_id");
  EXPECT_EQ(get("/api/node-lifecycle-audit?network_id=" + other_network_, user_).status, 403);

  auto report =
      get("/api/networks/" + network_ + "/node-permission-report?network_id=" + network_, user_)
          .value;
  ASSERT_EQ(report["nodes"].size(), 1u);
  EXPECT_EQ(report["nodes"][0]["permission_mode"], "ask");
  EXPECT_EQ(get("/api/networks/" + other_network_ + "/node-permission-report", user_).status, 403);
}

// The writer names the revision it has seen. Writing on base 0 moves the node to 1; a second write
// still on base 0 gets 409 together with the current revision, so the client can reload and try
// again.
TEST_F(NodeAccess, AStaleAttributeRevisionIsRefusedWithTheCurrentOne) {
  std::string path = "/api/nodes/" + node_ + "/attrs";
  auto first = put(path, user_, json{{"base_attrs_revision", 0}, {"description", "builds things"}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.value["attrs_revision"], 1);
  EXPECT_EQ(first.value["description"], "builds things");
  auto stale = put(path, user_, json{{"base_attrs_revision", 0}, {"description", "other"}});
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.value["current_attrs_revision"], 1);
  // Sends no description and still gets the first one back, so a write merges fields rather than
  // replacing them all. It also shows that the stale "other" was not stored.
  EXPECT_EQ(put(path, user_, json{{"base_attrs_revision", 1}, {"team", "x"}}).value["description"],
            "builds things");
  // Base 2 matches the two accepted writes so far, so the refusal comes from the wrong network and
  // not from a stale revision.
  EXPECT_EQ(
      put(path + "?network_id=" + other_network_, user_, json{{"base_attrs_revision", 2}}).status,
      403);
}

TEST_F(NodeAccess, ANodeOfAnotherNetworkOrNoneIsNeverReached) {
  struct Case {
    const char* what;
    std::string method;
    std::string path;
    int status;
  };
  // A node that exists in another network gives 403, an unknown id 404. The encoded slash has to
  // stay inside the id: were it decoded before the path is split, the request would no longer ask
  // for a node with that odd name. Alice's own node is refused too when the query names bob's
  // network.
  const Case cases[] = {
      {"config of a foreign node", "GET", "/api/nodes/" + foreign_node_ + "/config", 403},
      {"audit of a foreign node", "GET", "/api/nodes/" + foreign_node_ + "/lifecycle-audit", 403},
      {"mode of a foreign node", "PUT", "/api/nodes/" + foreign_node_ + "/permission-mode", 403},
      {"config of an unknown node", "GET", "/api/nodes/unknown/config", 404},
      {"an id holding an encoded slash", "GET", "/api/nodes/" + node_ + "%2Fconfig/config", 404},
      {"own node, named in another own network", "GET",
       "/api/nodes/" + node_ + "/config?network_id=" + other_network_, 403},
      {"grants of a stranger", "GET", "/api/users/nobody/grants", 404},
  };
  for (const auto& c : cases) {
    // One body is sent with every case for simplicity; it matters just for the PUT.
    auto reply = send(c.method, c.path, bearer(user_), json{{"mode", "auto"}}.dump());
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
  }
}

// Fields are planted through the test route and then read through the public ones. That test route
// answers 404 for a node of another network, where the settings routes answer 403.
TEST_F(NodeAccess, ReadsShowStoredFieldsAndTheLightListLeavesHeavyOnesOut) {
  auto arranged = post("/api/standin/nodes/" + node_ + "/fields", user_,
                       json{{"model", "m1"},
                            {"config_revision", 4},
                            {"codex_models", {"a", "b"}},
                            {"role", "coder"}});
  ASSERT_EQ(arranged.status, 200) << arranged.body;
  EXPECT_EQ(
      post("/api/standin/nodes/" + foreign_node_ + "/fields", user_, json{{"model", "x"}}).status,
      404);

  auto config = get("/api/nodes/" + node_ + "/config", user_).value;
  EXPECT_EQ(config["config_revision"], 4);
  EXPECT_EQ(config["model"], "m1");
  EXPECT_EQ(config["alias"], "worker");
  // flags was never set, so this checks the default: an empty object and not null.
  EXPECT_EQ(config["flags"], json::object());

  auto light = get("/api/nodes?light=1", user_).value["nodes"][0];
  EXPECT_FALSE(light.contains("codex_models"));
  EXPECT_EQ(light["role"], "coder");
  EXPECT_EQ(light["node_name"], "worker");
  EXPECT_EQ(light["config_path"], "/home/a/.ravo/worker/config.json");
  // Filtering by alias brings the heavy fields back even with light=1, so a single node is shown
  // in full.
  EXPECT_EQ(get("/api/nodes?light=1&alias=worker", user_).value["nodes"][0]["codex_models"].size(),
            2u);
  EXPECT_EQ(get("/api/nodes?alias=nobody", user_).value["nodes"], json::array());
}

TEST_F(NodeAccess, StatusRowsCarryTheirTimesAndArrangedFields) {
  // The first session sets its time and host but no status; the second sets a status but no
  // schedules. Between them they show both given values and defaults.
  post("/api/standin/sessions", user_,
       json{{"network_id", network_},
            {"alias", "a1"},
            {"updated_at", "2026-01-02T03:04:05Z"},
            {"hostname", "box"},
            {"codex_quota", nullptr},
            {"external_schedules", {{{"id", "s1"}}}}});
  post("/api/standin/sessions", user_,
       json{{"network_id", network_}, {"alias", "a2"}, {"status", "offline"}});
  EXPECT_EQ(
      post("/api/standin/sessions", user_, json{{"network_id", other_network_}, {"alias", "x"}})
          .status,
      403);
  auto rows =
      get("/api/status?light=1&include_node_id=1&network_id=" + network_ + "&alias=a1", user_)
          .value["sessions"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["updated_at"], "2026-01-02T03:04:05Z");
  // No status was given for a1, so "online" is the default.
  EXPECT_EQ(rows[0]["status"], "online");
  EXPECT_EQ(rows[0]["hostname"], "box");
  // A field arranged as null has to stay in the row as null. contains is checked first because
  // operator[] would add a missing key as null and hide the difference.
  EXPECT_TRUE(rows[0].contains("codex_quota") && rows[0]["codex_quota"].is_null());
  EXPECT_EQ(rows[0]["external_schedules"][0]["id"], "s1");
  EXPECT_TRUE(rows[0].contains("node_id"));
  EXPECT_EQ(get("/api/status?alias=a2", user_).value["sessions"][0]["external_schedules"],
            json::array());

  auto machine = put("/api/machines/box", user_, json{{"alias", "  Desk  "}}).value;
  EXPECT_EQ(machine["alias"], "Desk");
  // The one node on "box" comes from the hostname given to session a1; a2 named no host.
  EXPECT_EQ(machine["nodes_on_host"], 1);
  EXPECT_TRUE(machine["updated_at"].is_string());
  EXPECT_EQ(get("/api/machines/box", user_).value["alias"], "Desk");
  // Bob sees no alias for the same host name, so the name alice gave stays on her side.
  EXPECT_EQ(get("/api/machines/box", other_user_).value["alias"], nullptr);
}

TEST_F(NodeAccess, PeoplesGrantsAreKeptPerNetworkForMembersOnly) {
  // The network is created without a name and bob without a role, so both are left to the route's
  // defaults.
  std::string shared =
      post("/api/standin/networks", user_, json{{"members", {{{"username", "bob"}}}}})
          .value["network_id"];
  std::string bob = get("/api/auth/me", other_user_).value["user"]["user_id"];
  json grants{
      {"grants",
       {{{"capability", "task"}, {"scope_kind", "node"}, {"scope_id", node_}, {"level", "read"}}}}};
  // The same path serves the write and the read, so both name the shared network.
  std::string path = "/api/users/" + bob + "/grants?network_id=" + shared;
  auto saved = put(path, user_, grants);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(get(path, user_).value["grants"], grants["grants"]);
  // Alice belongs to network_ but bob does not, so he is not found there. In bob's own network
  // below, alice herself is the outsider and gets 403.
  EXPECT_EQ(get("/api/users/" + bob + "/grants?network_id=" + network_, user_).status, 404);
  EXPECT_EQ(get("/api/users/" + bob + "/grants?network_id=" + other_network_, user_).status, 403);
}

TEST_F(NodeAccess, HostSupervisorsReportTheirPlatformAndWhatTheyCanRun) {
  auto registered = post("/api/host-supervisors/register", user_, json{{"name", "d"}});
  std::string daemon = registered.value["daemon_node_id"];
  json boundaries{{"acp", "blocked"}};
  // The heartbeat is sent with the token handed out at registration and not with alice's, and it
  // names the daemon by its id.
  auto beat = post("/api/host-supervisors/heartbeat", registered.value["token"].get<std::string>(),
                   json{{"daemon_node_id", daemon},
                        {"runtimes_supported", {"codex"}},
                        {"windows_runtime_boundaries", boundaries}});
  ASSERT_EQ(beat.status, 200) << beat.body;
  EXPECT_EQ(beat.value["runtimes_supported"], json::array({"codex"}));
  auto listed = get("/api/host-supervisors", user_).value;
  EXPECT_EQ(listed["count"], 1);
  EXPECT_EQ(listed["daemons"][0]["host_platform"], "linux");
  EXPECT_EQ(listed["daemons"][0]["windows_runtime_boundaries"], boundaries);
}

}  // namespace
}  // namespace tessiva

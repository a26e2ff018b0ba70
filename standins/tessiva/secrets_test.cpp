// The vault and grant routes: batch cells against the grants in force, the
// limits of one request, the leak check on descriptions and group names, and
// that no reply carries a value.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

class Secrets : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    // A value is its key's name plus "-value-77", so GH_TOKEN holds "GH_TOKEN-value-77". The tests
    // below rely on this: one search for the shared ending finds either value in a reply, and the
    // refusal cases write the values out in full.
    for (const char* key : {"GH_TOKEN", "NPM_TOKEN"}) {
      ASSERT_EQ(post("/api/standin/vault", user_,
                     json{{"network_id", network_},
                          {"key", key},
                          {"value", std::string(key) + "-value-77"}})
                    .status,
                200);
    }
    auto made = post("/api/standin/grant-targets", user_,
                     json{{"network_id", network_}, {"aliases", {"n-a", "n-b"}}});
    // ASSERT ends SetUp here if the route failed; otherwise the next line would read ids from an
    // error body. Tests address nodes by these ids, not by the aliases.
    ASSERT_EQ(made.status, 200) << made.body;
    nodes_ = made.value["node_ids"].get<std::vector<std::string>>();
  }
  // Builds node targets only; a test that needs a machine as target writes the JSON itself.
  json targets(std::initializer_list<std::string> ids) {
    json out = json::array();
    for (const auto& id : ids) out.push_back({{"target_type", "node"}, {"target_id", id}});
    return out;
  }
  // Asks for every key on every target, so the number of cells is keys times targets. No
  // target_env_name is sent, and each grant then takes the key's own name as its variable, which
  // the conflict check below depends on.
  Reply batch(const json& keys, const json& targets) {
    return post("/api/secrets/grants/batch?network_id=" + network_, user_,
                json{{"vault_keys", keys}, {"targets", targets}});
  }
  std::vector<std::string> nodes_;
};

TEST_F(Secrets, ABatchCreatesOnceThenReportsUnchangedAndRefusesAnotherKeyUnderTheName) {
  auto first = batch({"GH_TOKEN"}, targets({nodes_[0], nodes_[1]}));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.value["summary"]["created"], 2);
  // Two keys on two targets make four cells. GH_TOKEN on nodes_[0] is already in force and stays
  // unchanged, NPM_TOKEN on nodes_[0] is created, and both cells of the unknown node fail. The
  // request as a whole still answers 200, so a caller has to read the summary.
  auto again = batch({"GH_TOKEN", "NPM_TOKEN"}, targets({nodes_[0], "no-such-node"}));
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.value["summary"], (json{{"total", 4},
                                          {"created", 1},
                                          {"unchanged", 1},
                                          {"conflicts", 0},
                                          {"failed", 2},
                                          {"not_attempted", 0}}));
  // Results run key by key, then target by target: index 1 is GH_TOKEN on the unknown node. In the
  // other order it would be NPM_TOKEN on nodes_[0], which succeeds.
  EXPECT_EQ(again.value["results"][1]["error"], "target_node_not_found");

  // The first batch already gave nodes_[1] a variable GH_TOKEN. Putting NPM_TOKEN under that name
  // would leave one variable with two sources, so the route refuses and names the key that holds
  // it.
  auto conflict = post("/api/secrets/grants?network_id=" + network_, user_,
                       json{{"vault_key", "NPM_TOKEN"},
                            {"target_env_name", "GH_TOKEN"},
                            {"targets", targets({nodes_[1]})}});
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(conflict.value["conflict_vault_key"], "GH_TOKEN");

  auto grants = get("/api/secrets/grants?network_id=" + network_ + "&key=GH_TOKEN", user_);
  // Still the two grants of the first batch: neither the repeated cell nor the refused request
  // added one.
  EXPECT_EQ(grants.value["grants"].size(), 2u);
  auto listed = get("/api/secrets?network_id=" + network_ + "&include_grants=1", user_);
  // The first key listed has to be GH_TOKEN, with two grants; NPM_TOKEN has just one by now.
  EXPECT_EQ(listed.value["keys"][0]["grants"].size(), 2u);
  // Searching the raw body instead of chosen fields catches a value wherever it might turn up,
  // even in a field this test does not know.
  for (const auto* reply : {&first, &again, &grants, &listed}) {
    EXPECT_EQ(reply->body.find("-value-77"), std::string::npos);
  }
}

TEST_F(Secrets, RefusalsOfTheRoutes) {
  // None of these ids names a node, yet the answer is one 400 for the whole request, not 101
  // failed cells: the size is judged before the targets are.
  json many_targets = json::array();
  for (int i = 0; i < 101; ++i)
    many_targets.push_back({{"target_type", "node"}, {"target_id", "n" + std::to_string(i)}});
  const std::string q = "?network_id=" + network_;
  struct Case {
    const char* what;
    Reply reply;
    int status;
    const char* error;
  };
  // All requests are sent, in this order, while the array is built; the loop below only compares
  // replies. The description case patches GH_TOKEN with text holding the value of NPM_TOKEN, so
  // the check must cover the whole network's values, not just the patched key's. That value is 18
  // characters long and starts at offset 5, so only a window in the middle of the text matches.
  const Case cases[] = {
      {"101 targets", batch({"GH_TOKEN"}, many_targets), 400, "batch_limit_exceeded"},
      {"a deleted key", batch({"NO_SUCH"}, targets({nodes_[0]})), 404, "vault_key_missing"},
      {"a node token",
       post("/api/secrets/grants/batch" + q, node_token("w"),
            json{{"vault_keys", {"GH_TOKEN"}}, {"targets", targets({nodes_[0]})}}),
       403, "user_token_required"},
      {"a description holding a value",
       send("PATCH", "/api/secrets/GH_TOKEN/meta" + q, bearer(user_),
            json{{"description", "uses NPM_TOKEN-value-77 for ci"}}.dump()),
       400, "description_contains_secret"},
      {"a group holding a value",
       send("PATCH", "/api/secrets/GH_TOKEN/group" + q, bearer(user_),
            json{{"group_name", "GH_TOKEN-value-77"}}.dump()),
       400, "group_name_contains_secret"},
      {"a group of 41 characters",
       send("PATCH", "/api/secrets/GH_TOKEN/group" + q, bearer(user_),
            json{{"group_name", std::string(41, 'g')}}.dump()),
       400, "group_name_too_long"},
      {"a policy for a deleted key",
       send("PATCH", "/api/secrets/NO_SUCH/policy" + q, bearer(user_),
            json{{"delivery_mode", "memory_only"}}.dump()),
       404, "vault_key_missing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
    EXPECT_EQ(c.reply.value["error"], c.error) << c.what;
  }
}

// Memory only is one step narrower: an admin may take it, only the owner
// may write the key to disk again.
TEST_F(Secrets, OnlyTheOwnerSwitchesAKeyBackToAFile) {
  ASSERT_EQ(post("/api/admin/users", user_,
                 json{{"network_id", network_},
                      {"username", "vault-admin"},
                      {"password", "role-password-1"},
                      {"role", "admin"}})
                .status,
            200);
  const std::string admin = post("/api/auth/login", "",
                                 json{{"username", "vault-admin"}, {"password", "role-password-1"}})
                                .value["token"];
  const std::string path = "/api/secrets/GH_TOKEN/policy?network_id=" + network_;
  // Only the token and the mode vary between calls, so a different answer comes from the role or
  // from the direction of the switch.
  auto to = [&](const std::string& token, const char* mode) {
    return send("PATCH", path, bearer(token), json{{"delivery_mode", mode}}.dump());
  };
  EXPECT_EQ(to(admin, "memory_only").status, 200);
  // This tests the way back only because the call before it has already made the key memory only.
  auto back = to(admin, "disk_0600");
  EXPECT_EQ(back.status, 403) << back.body;
  EXPECT_EQ(back.value["error"], "secret_owner_only");
  // Taking the narrower mode again is accepted although the key is already in it.
  EXPECT_EQ(to(admin, "memory_only").status, 200);
  auto owner = to(user_, "disk_0600");
  ASSERT_EQ(owner.status, 200) << owner.body;
  EXPECT_EQ(owner.value["delivery_mode"], "disk_0600");
}

TEST_F(Secrets, DeletingAKeyRevokesItsGrants) {
  ASSERT_EQ(batch({"NPM_TOKEN"}, targets({nodes_[0], nodes_[1]})).status, 200);
  auto removed = send("DELETE", "/api/secrets/NPM_TOKEN?network_id=" + network_, bearer(user_));
  ASSERT_EQ(removed.status, 200) << removed.body;
  // One key on two nodes gives two grants, and SetUp creates none, so the count is exactly 2.
  EXPECT_EQ(removed.value["revoked_grants"], 2);
  auto grants = get("/api/secrets/grants?network_id=" + network_ + "&key=NPM_TOKEN", user_);
  EXPECT_TRUE(grants.value["grants"].empty());
}

// A shared OpenCode V2 node takes the deploy keys only as a lease of its
// own, pending until the node verifies it; never as a general variable.
TEST_F(Secrets, DeployLeasesGoToCheckedSharedNodesOnlyAndStartPending) {
  const std::string q = "?network_id=" + network_;
  // A lease needs a key from the list of deploy keys. GH_TOKEN is not on it, as the first refusal
  // below shows, so this test adds one that is.
  ASSERT_EQ(post("/api/standin/vault", user_,
                 json{{"network_id", network_}, {"key", "VERCEL_TOKEN"}, {"value", "vc-value-77"}})
                .status,
            200);
  auto fields = [&](const std::string& id, const json& f) {
    ASSERT_EQ(post("/api/standin/nodes/" + id + "/fields", user_, f).status, 200);
  };
  // Both nodes get the same runtime and differ only in secret_broker_capable, so a lease refused
  // for nodes_[1] is refused for that field alone.
  fields(nodes_[0], json{{"runtime", "opencode-v2"}, {"secret_broker_capable", true}});
  fields(nodes_[1], json{{"runtime", "opencode-v2"}});
  auto lease = [&](const std::string& key, const json& to, const char* mode = "memory_only") {
    return post("/api/secrets/grants" + q, user_,
                json{{"vault_key", key},
                     {"target_env_name", key},
                     {"targets", to},
                     {"usage_scope", "deploy_command"},
                     {"delivery_mode", mode}});
  };
  struct Case {
    const char* what;
    Reply reply;
    const char* error;
    const char* reason;
  };
  // Each of the first four cases changes one thing in the lease that succeeds further down: the
  // key, the target type, the delivery mode or the node. The last leaves out usage_scope and so
  // asks for a general grant, which the same capable node must still refuse.
  const Case refused[] = {
      {"a key off the list", lease("GH_TOKEN", targets({nodes_[0]})), "broker_key_not_allowed", ""},
      {"a machine",
       lease("VERCEL_TOKEN", json::array({{{"target_type", "daemon"}, {"target_id", "d1"}}})),
       "broker_scope_node_only", ""},
      {"kept in a file", lease("VERCEL_TOKEN", targets({nodes_[0]}), "disk_0600"),
       "broker_scope_requires_memory_only", ""},
      {"a node before its self-check", lease("VERCEL_TOKEN", targets({nodes_[1]})),
       "grant_target_unsupported", "secret_broker_not_capable"},
      {"a general grant to a shared node",
       post("/api/secrets/grants" + q, user_,
            json{{"vault_key", "GH_TOKEN"}, {"targets", targets({nodes_[0]})}}),
       "grant_target_unsupported", "external_secret_server_unsupported"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(c.reply.status, 400) << c.what << ": " << c.reply.body;
    EXPECT_EQ(c.reply.value["error"], c.error) << c.what;
    // A reply without a reason reads as "", so the cases with an empty reason also check that none
    // is given.
    EXPECT_EQ(c.reply.value.value("reason", ""), c.reason) << c.what;
  }
  auto made = lease("VERCEL_TOKEN", targets({nodes_[0]}));
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(made.value["grants"][0]["sync_state"], "pending_verification");
  EXPECT_EQ(made.value["grants"][0]["usage_scope"], "deploy_command");
  ASSERT_EQ(post("/api/standin/deploy-leases/verify", user_,
                 json{{"network_id", network_}, {"node_id", nodes_[0]}})
                .value["verified"],
            1);
  auto read = get("/api/secrets/grants" + q + "&usage_scope=deploy_command", user_);
  ASSERT_EQ(read.value["grants"].size(), 1u);
  EXPECT_EQ(read.value["grants"][0]["sync_state"], "verified");
  EXPECT_EQ(read.body.find("vc-value-77"), std::string::npos);

  // A Hub acting older refuses leases as an unknown scope, and expiry.
  ASSERT_EQ(post("/api/standin/vault-features", user_,
                 json{{"network_id", network_}, {"grant_expiry", false}, {"deploy_leases", false}})
                .status,
            200);
  // The very lease that was granted above now fails on its scope, so the switch alone makes the
  // difference.
  EXPECT_EQ(lease("VERCEL_TOKEN", targets({nodes_[0]})).value["error"], "invalid_usage_scope");
  // nodes_[0] refuses general grants, as shown above, yet the error here is about the expiry: the
  // route judges ttl_seconds before it looks at the target.
  auto timed = post(
      "/api/secrets/grants" + q, user_,
      json{{"vault_key", "NPM_TOKEN"}, {"targets", targets({nodes_[0]})}, {"ttl_seconds", 86400}});
  EXPECT_EQ(timed.value["error"], "invalid_grant_ttl");
  EXPECT_EQ(get("/api/secrets/grants" + q, user_).value["ttl_supported"], false);
}

// A node too old for Hub grants is named in the reply: it keeps a pushed
// copy, so its grant cannot expire.
TEST_F(Secrets, ANodeTooOldForGrantsIsALegacyTarget) {
  ASSERT_EQ(
      post("/api/standin/nodes/" + nodes_[1] + "/fields", user_, json{{"grants_capable", false}})
          .status,
      200);
  // One request covers a current node and an old one. The old node does not make it fail; it is
  // only listed in legacy_targets.
  auto made = post("/api/secrets/grants?network_id=" + network_, user_,
                   json{{"vault_key", "GH_TOKEN"},
                        {"targets", targets({nodes_[0], nodes_[1]})},
                        {"ttl_seconds", 86400}});
  ASSERT_EQ(made.status, 200) << made.body;
  // The whole array is compared, so nodes_[0] appearing in it would fail the test too.
  EXPECT_EQ(made.value["legacy_targets"],
            json::array({{{"target_type", "node"}, {"target_id", nodes_[1]}}}));
  EXPECT_FALSE(made.value["grants"][0]["expires_at"].is_null());
}

}  // namespace
}  // namespace tessiva

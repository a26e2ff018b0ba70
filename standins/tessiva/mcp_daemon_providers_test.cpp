// A daemon's own provider entries through daemon_provider_snapshot: who may
// read and write them, the scan parts of the read-back, a rescan, a key kept only as
// its digest, a collection that shows unless the daemon drops it, a read
// that stays pending, and a ChatGPT account bound to a completed login.
#include "testing/routes_fixture.h"

#include <map>
#include <optional>

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Registers one supervisor per test and sends every tool call to its daemon node.
class DaemonProviders : public Routes {
 protected:
  // The base SetUp has to run first, because the registration uses user_ and network_. The
  // assertion stops the test early if there is no daemon to talk to.
  void SetUp() override {
    Routes::SetUp();
    auto registered = post("/api/host-supervisors/register", user_,
                           json{{"name", "box"}, {"network_id", network_}});
    ASSERT_EQ(registered.status, 200) << registered.body;
    daemon_ = registered.value["daemon_node_id"];
  }
  // args is taken by value so the network and daemon ids can be added without changing the
  // caller's object.
  json call(const std::string& token, json args) {
    args["network_id"] = network_;
    args["id"] = daemon_;
    return tool_call(token, "daemon_provider_snapshot", args);
  }
  // Gives the snapshot alone; a test that looks at an error or at ok uses call directly.
  json read() { return call(user_, {{"action", "read"}, {"include_discovery", true}})["snapshot"]; }
  // Fetches the current revision just before writing, so the write is judged on its content. A
  // stale revision has to be sent through call.
  json put(const json& provider) {
    return call(user_,
                {{"action", "put"}, {"revision", read()["revision"]}, {"provider", provider}});
  }
  void fields(const json& f) {
    ASSERT_EQ(post("/api/standin/nodes/" + daemon_ + "/fields", user_, f).status, 200);
  }
  // With nullopt the key member is left out altogether, which the daemon takes as "use the stored
  // key".
  json key_write(const std::string& base, const std::optional<std::string>& key) {
    json cred{{"id", "main"}, {"kind", "api_key"}, {"baseUrl", base}, {"models", {"m1", "m2"}}};
    if (key) cred["key"] = *key;
    return put({{"id", "acme"}, {"label", "Acme"}, {"runtime", "codex-tui"}, {"credential", cred}});
  }
  std::string daemon_;
};

TEST_F(DaemonProviders, OnlyTheOwnerOrAnAdminReachesTheDaemonsEntries) {
  std::map<std::string, std::string> tokens;
  // Both roles are created in the daemon's own network, so the different answers below come from
  // the role and not from membership.
  for (const char* role : {"member", "admin"}) {
    const std::string name = std::string("p-") + role;
    ASSERT_EQ(post("/api/admin/users", user_,
                   json{{"network_id", network_},
                        {"username", name},
                        {"password", "role-password-1"},
                        {"role", role}})
                  .status,
              200);
    tokens[role] =
        post("/api/auth/login", "", json{{"username", name}, {"password", "role-password-1"}})
            .value["token"];
  }
  EXPECT_EQ(call(tokens["member"], {{"action", "read"}})["error"], "provider_admin_required");
  EXPECT_EQ(call(tokens["admin"], {{"action", "read"}})["snapshot"]["status"], "ready");
  // Someone outside the network gets a different refusal from the member's.
  EXPECT_EQ(call(other_user_, {{"action", "read"}})["error"], "access_denied");
}

TEST_F(DaemonProviders, AKeyIsKeptOnlyAsItsDigestAndStaysOnlyAtItsAddress) {
  // Nothing is stored yet, so there is no key a blank write could keep.
  EXPECT_EQ(key_write("https://api.acme.test/v1", std::nullopt)["error"], "key_required");
  auto saved = key_write("https://api.acme.test/v1", "sk-acme-typed-key-0001");
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  json after = read();
  // Searches the whole snapshot text, so the key would be found under any field name.
  EXPECT_EQ(after.dump().find("sk-acme-typed-key-0001"), std::string::npos);
  const json cred = after["providers"][0]["runtimes"][0]["credentials"][0];
  // Comparing the complete object also catches extra members, such as a digest or key length that
  // slipped into the read-back.
  EXPECT_EQ(cred, json({{"id", "main"},
                        {"kind", "api_key"},
                        {"present", true},
                        {"baseUrl", "https://api.acme.test/v1"},
                        {"models", {"m1", "m2"}}}));
  // A blank key keeps the stored one at the same address, never at another.
  EXPECT_EQ(key_write("https://api.acme.test/v1", std::nullopt)["ok"], true);
  EXPECT_EQ(key_write("https://evil.test/v1", std::nullopt)["error"], "key_required");
  // A write built from an older snapshot is refused.
  json stale = call(
      user_,
      {{"action", "put"}, {"revision", 0}, {"provider", {{"id", "acme"}, {"enabled", false}}}});
  // The accepted key writes have moved the revision past 0. The provider part is a valid enabled
  // switch for an existing entry, so only the revision can be the cause of the refusal.
  EXPECT_EQ(stale["error"], "revision_conflict");
}

TEST_F(DaemonProviders, TheReadBackCarriesTheScanAndStaysPendingWhenTheDaemonDoesNotAnswer) {
  // No fields are set yet, so this shows the defaults: an empty scan and an observed discovery.
  json first = read();
  EXPECT_EQ(first["codex_inventory"]["nodes"], json::array());
  EXPECT_EQ(first["discovery"]["state"], "observed");
  fields({{"codex_inventory", nullptr}, {"codex_discovery", {{"state", "limit"}}}});
  json unscanned = read();
  // A null inventory means no scan, so the member is absent and not an empty list.
  EXPECT_FALSE(unscanned.contains("codex_inventory"));
  EXPECT_EQ(unscanned["discovery"]["state"], "limit");
  fields({{"provider_snapshot_mode", "stay_pending"}});
  // While the daemon does not answer, the snapshot holds its status and nothing else: no entries,
  // no scan and no revision.
  EXPECT_EQ(read(), json({{"status", "pending"}}));
}

TEST_F(DaemonProviders, ARefreshRescansWithoutTouchingTheEntries) {
  fields({{"codex_inventory", {{"scanned_at", "2027-01-01T08:00:00Z"}, {"nodes", json::array()}}}});
  // Confirms that the given time is shown before the refresh; otherwise the inequality further
  // down would prove nothing.
  EXPECT_EQ(read()["codex_inventory"]["scanned_at"], "2027-01-01T08:00:00Z");
  ASSERT_EQ(key_write("https://api.acme.test/v1", "sk-acme-typed-key-0002")["ok"], true);
  // Taken after the key write, so the entries compared below are not empty.
  const json before = read();
  json refreshed = call(user_, {{"action", "refresh"}});
  ASSERT_EQ(refreshed["ok"], true) << refreshed.dump();
  EXPECT_EQ(refreshed["revision"], before["revision"]);
  json after = read();
  // The field still holds the old time, yet the rescan time takes its place in the read-back.
  EXPECT_NE(after["codex_inventory"]["scanned_at"], "2027-01-01T08:00:00Z");
  EXPECT_EQ(after["revision"], before["revision"]);
  EXPECT_EQ(after["providers"], before["providers"]);
}

TEST_F(DaemonProviders, ACollectionShowsInTheReadBackUnlessTheDaemonDropsIt) {
  // The source needs auth_kind "api_key" to be eligible, and its model and base_url become those
  // of the collected credential.
  const json source{{"node_id", "n-codex"},   {"alias", "coder"},
                    {"auth_kind", "api_key"}, {"provider_id", "acme"},
                    {"model", "m1"},          {"base_url", "https://api.acme.test/v1"}};
  fields({{"codex_inventory", {{"nodes", {source}}}}});
  auto collect = [&](const std::string& auth) {
    return put({{"id", "acme"},
                {"label", "Acme"},
                {"runtime", "codex-tui"},
                {"collect", {{"source_node_id", "n-codex"}, {"auth_id", auth}}}});
  };
  EXPECT_EQ(put({{"id", "acme"},
                 {"collect", {{"source_node_id", "n-missing"}, {"auth_id", "a"}}}})["error"],
            "collect_source_not_found");
  // Read after the refused collection, so the later before + 1 counts the one stored collection
  // only.
  const int before = read()["revision"];
  ASSERT_EQ(collect("collected")["ok"], true);
  json after = read();
  EXPECT_EQ(after["revision"], before + 1);
  EXPECT_EQ(after["providers"][0]["runtimes"][0]["credentials"][0]["id"], "collected");
  // A collection never replaces a credential.
  EXPECT_EQ(collect("collected")["error"], "auth_exists");
  fields({{"provider_snapshot_mode", "drop"}});
  // Depends on the inventory set earlier still being in force: the source is looked up before the
  // drop mode is considered, and without it the answer would be collect_source_not_found.
  EXPECT_EQ(collect("second")["ok"], true);
  json dropped = read();
  // The dropped collection was acknowledged, but neither the revision nor the number of
  // credentials moved.
  EXPECT_EQ(dropped["revision"], before + 1);
  EXPECT_EQ(dropped["providers"][0]["runtimes"][0]["credentials"].size(), 1u);
}

TEST_F(DaemonProviders,
       ASelectionIsAppliedOnlyToAScannedNodeWithACredentialAndModelTheDaemonHolds) {
  // The node starts with auth_kind "chatgpt", so the "api_key" seen at the end can only come from
  // the applied selection.
  fields({{"codex_inventory",
           {{"nodes", {{{"node_id", "n-codex"}, {"alias", "coder"}, {"auth_kind", "chatgpt"}}}}}}});
  ASSERT_EQ(key_write("https://api.acme.test/v1", "sk-acme-typed-key-0002")["ok"], true);
  // Reads the revision anew on each call, so none of the refusals below can be a revision
  // conflict.
  auto apply = [&](const std::string& node, const std::string& auth, const std::string& model) {
    return call(
        user_,
        {{"action", "apply"},
         {"revision", read()["revision"]},
         {"provider",
          {{"node_id", node}, {"provider_id", "acme"}, {"auth_id", auth}, {"model", model}}}});
  };
  // Each of the three refusals changes one argument of an otherwise valid selection: the node,
  // then the credential, then the model. "m9" fails because "main" offers only m1 and m2.
  EXPECT_EQ(apply("n-other", "main", "m1")["error"], "node_not_found");
  EXPECT_EQ(apply("n-codex", "nope", "m1")["error"], "credential_not_found");
  EXPECT_EQ(apply("n-codex", "main", "m9")["error"], "model_not_offered");
  ASSERT_EQ(apply("n-codex", "main", "m2")["ok"], true);
  // Read back through the tool and not taken from the apply answer, which shows that the selection
  // was kept.
  const json node = read()["codex_inventory"]["nodes"][0];
  EXPECT_EQ(node["provider_id"], "acme");
  EXPECT_EQ(node["auth_id"], "main");
  EXPECT_EQ(node["auth_kind"], "api_key");
  EXPECT_EQ(node["model"], "m2");
}

TEST_F(DaemonProviders, AChatGptAccountIsBoundOnlyToALoginTheDaemonCompleted) {
  const std::string login = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // The id also serves as account_id, since the daemon accepts a chatgpt credential only when the
  // two are equal.
  auto list = [&](const std::string& id) {
    return put({{"id", "openai"},
                {"label", "OpenAI"},
                {"runtime", "codex-tui"},
                {"credentials",
                 {{{"id", id}, {"account_id", id}, {"kind", "chatgpt"}, {"models", {"gpt-5"}}}}}});
  };
  // The same list is sent again at the end, so the completed login is what turns this refusal into
  // an acceptance.
  EXPECT_EQ(list(login)["error"], "login_not_completed");
  json started = call(
      user_, {{"action", "login"}, {"provider", {{"login_id", login}, {"runtime", "codex-tui"}}}});
  ASSERT_EQ(started["login"]["status"], "pending") << started.dump();
  EXPECT_EQ(
      call(user_, {{"action", "login"},
                   {"provider", {{"login_id", "not-a-uuid"}, {"runtime", "codex-tui"}}}})["error"],
      "invalid_login");
  // The check completes the pending login, and this has to happen before the list is accepted.
  json checked =
      call(user_, {{"action", "login"},
                   {"provider", {{"login_id", login}, {"runtime", "codex-tui"}, {"check", true}}}});
  EXPECT_EQ(checked["login"]["status"], "completed");
  ASSERT_EQ(list(login)["ok"], true);
  EXPECT_EQ(read()["providers"][0]["runtimes"][0]["credentials"][0]["account_id"], login);
}

}  // namespace
}  // namespace tessiva

// The daemon_provider_snapshot tool of /mcp: who may reach a node's secret
// store and the network's providers, what they refuse, and that neither a
// secret value nor a provider key ever comes back.
#include "testing/routes_fixture.h"

#include <regex>

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Adds shorthand for the tool on top of the route fixture. The token is a parameter throughout, so
// one request can be repeated as different callers.
class ProviderSnapshot : public Routes {
 protected:
  json call(const std::string& token, const json& args) {
    return tool_call(token, "daemon_provider_snapshot", args);
  }
  // Registers a node as user_ and returns its id, the thing secrets are stored under. The tests
  // get a node's token, a credential to call with, from node_token instead.
  std::string node_id() {
    auto made = post("/api/auth/node-token", user_,
                     json{{"network_id", network_}, {"node_name", "worker"}});
    return made.value["node_id"];
  }
  // Hides the fixture's REST put of the same name, which is why a later test has to spell out
  // Routes::put. The revision is the one the caller believes the store is at.
  json put(const std::string& token, const std::string& node, const json& provider, int revision) {
    return call(token, {{"action", "node_secret_put"},
                        {"id", node},
                        {"network_id", network_},
                        {"revision", revision},
                        {"provider", provider}});
  }
};

// Runs the refusals first and the accepted put last, all at revision 0. Since the accepted put
// ends at revision 1, the run also shows that the refused ones left the store's revision alone.
TEST_F(ProviderSnapshot, ANodesStoreRefusesWhatItMustAndNamesItsRequestsByScope) {
  const std::string node = node_id();
  const std::string worker = node_token("helper");
  struct Case {
    const char* what;
    std::string token;
    json provider;
    const char* error;
  };
  // Each case departs from an acceptable put in one respect, so the expected error can be tied to
  // that respect. The first two send a well-formed provider and differ only in the token.
  const Case cases[] = {
      {"a node token",
       worker,
       {{"node_id", node}, {"key", "A"}, {"value", "v"}},
       "user_token_required"},
      {"a member of another network",
       other_user_,
       {{"node_id", node}, {"key", "A"}, {"value", "v"}},
       "secret_admin_required"},
      {"a lower-case key",
       user_,
       {{"node_id", node}, {"key", "gh"}, {"value", "v"}},
       "invalid_secret_input"},
      {"an empty value",
       user_,
       {{"node_id", node}, {"key", "A"}, {"value", ""}},
       "invalid_secret_input"},
      {"a value of 8193 bytes",
       user_,
       {{"node_id", node}, {"key", "A"}, {"value", std::string(8193, 'x')}},
       "invalid_secret_input"},
      {"a vault key never seeded",
       user_,
       {{"node_id", node}, {"key", "A"}, {"from_vault", true}},
       "vault_key_missing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(put(c.token, node, c.provider, 0)["error"], c.error) << c.what;
  }
  auto accepted =
      put(user_, node, {{"node_id", node}, {"key", "GH_TOKEN"}, {"value", "ghp_secret_value"}}, 0);
  // Acceptance is only the first half: the put answers pending with a request id, and the outcome
  // is fetched through secret_read. The assertion stops the test here because the steps below need
  // that id.
  ASSERT_EQ(accepted["status"], "pending") << accepted.dump();
  const std::string id = accepted["request_id"];
  // The prefix is followed by 36 hex digits or dashes, the length of a UUID in text form.
  EXPECT_TRUE(std::regex_match(id, std::regex("^nsk_[0-9a-f-]{36}$"))) << id;
  auto read = call(user_, {{"action", "secret_read"}, {"id", id}, {"network_id", network_}});
  EXPECT_EQ(read["status"], "succeeded") << read.dump();
  EXPECT_EQ(read["snapshot"]["revision"], 1);
  // The whole array is compared, so an extra key or an extra field beside key and source would
  // fail.
  EXPECT_EQ(read["snapshot"]["keys"], json::array({{{"key", "GH_TOKEN"}, {"source", "node"}}}));
  // Searches the complete reply text, which catches the value under whatever field name it might
  // appear.
  EXPECT_EQ(read.dump().find("ghp_secret_value"), std::string::npos);
  // Another person cannot read the request's result.
  EXPECT_EQ(call(other_user_, {{"action", "secret_read"}, {"id", id}})["error"],
            "request_not_found");
}

// Walks one provider through revisions 0, 1 and 2. A save must name the current revision and moves
// the record one further; a refused save moves nothing.
TEST_F(ProviderSnapshot, AProviderIsSavedAtTheNextRevisionOnlyFromTheRevisionItIsAt) {
  json provider{{"id", "team"},
                {"label", "Team"},
                {"protocol", "anthropic-messages"},
                {"baseUrl", "https://api.example/v1"},
                {"models", {"m1"}},
                {"key", "sk-typed-key-1"}};
  // Takes the place of the class's helper inside this test, sending hub_put for the fixed id
  // "team".
  auto put = [&](const std::string& token, int revision, const json& p) {
    return call(token, {{"action", "hub_put"},
                        {"id", "team"},
                        {"network_id", network_},
                        {"revision", revision},
                        {"provider", p}});
  };
  json keyless = provider;
  keyless.erase("key");
  // Nothing is stored yet, so there is no earlier key to fall back on and a save without one is
  // refused.
  EXPECT_EQ(put(user_, 0, keyless)["error"], "credential_required");
  // A provider that does not exist counts as revision 0, so claiming 1 conflicts even though the
  // key is present.
  EXPECT_EQ(put(user_, 1, provider)["error"], "revision_conflict");
  auto saved = put(user_, 0, provider);
  EXPECT_EQ(saved["provider"]["revision"], 1) << saved.dump();
  // Compared with an empty array, so a missing or null field would fail too.
  EXPECT_EQ(saved["provider"]["compatible_runtimes"], json::array());
  // The same request that just succeeded is now stale, because the record has moved to 1.
  EXPECT_EQ(put(user_, 0, provider)["error"], "revision_conflict");
  // The same keyless body that was refused at revision 0 is accepted here: an existing record
  // keeps its key when an edit leaves it out, as credential_present confirms below.
  EXPECT_EQ(put(user_, 1, keyless)["provider"]["revision"], 2);
  auto catalogue = call(user_, {{"action", "hub_read"}, {"id", "hub"}, {"network_id", network_}});
  EXPECT_EQ(catalogue["providers"].size(), 1u);
  EXPECT_EQ(catalogue["providers"][0]["credential_present"], true);
  EXPECT_EQ(catalogue.dump().find("sk-typed-key-1"), std::string::npos);
  // Sent with the current revision, 2, so the refusal must come from who is asking and not from a
  // conflict.
  EXPECT_EQ(put(other_user_, 2, keyless)["error"], "access_denied");
}

// Checks that the outcome of a connection test is written to the provider record, by reading it
// back through the tool after running the test through the REST route.
TEST_F(ProviderSnapshot, APrimaryProtocolTestIsKeptOnTheRecordItTested) {
  json provider{{"id", "team"},
                {"label", "Team"},
                {"protocol", "openai-responses"},
                // A loopback port nothing listens on: the probe runs and fails.
                {"baseUrl", "http://127.0.0.1:9/v1"},
                {"models", {"m1"}},
                {"key", "sk-typed-key-2"}};
  auto saved = call(user_, {{"action", "hub_put"},
                            {"id", "team"},
                            {"network_id", network_},
                            {"revision", 0},
                            {"provider", provider}});
  ASSERT_EQ(saved["provider"]["revision"], 1) << saved.dump();
  auto tested = post("/api/providers/team/test?network_id=" + network_, user_, json::object());
  EXPECT_EQ(tested.value["verification"], "failed") << tested.value.dump();
  // Recording the outcome does not count as an edit: the revision stays at 1, so a person's next
  // save from 1 is not made stale by a test.
  EXPECT_EQ(tested.value["revision"], 1);
  auto catalogue = call(user_, {{"action", "hub_read"}, {"id", "hub"}, {"network_id", network_}});
  ASSERT_EQ(catalogue["providers"].size(), 1u);
  EXPECT_EQ(catalogue["providers"][0]["verification"], "failed");
  // A failed test is stamped with a time as well. Indexing a missing field of a mutable json value
  // yields null, so this also fails if the field is absent.
  EXPECT_FALSE(catalogue["providers"][0]["verified_at"].is_null());
  EXPECT_EQ(catalogue.dump().find("sk-typed-key-2"), std::string::npos);
}

// Binding a provider into a machine supervisor's snapshot, then the REST
// routes that report and push the binding.
TEST_F(ProviderSnapshot, ABoundProviderLandsInTheDaemonsNextSnapshotAndIsReportedAndSynced) {
  auto registered = post("/api/host-supervisors/register", user_,
                         json{{"name", "box"}, {"network_id", network_}});
  ASSERT_EQ(registered.status, 200) << registered.body;
  const std::string daemon = registered.value["daemon_node_id"];
  auto saved = call(user_, {{"action", "hub_put"},
                            {"id", "main"},
                            {"network_id", network_},
                            {"revision", 0},
                            {"provider",
                             {{"id", "main"},
                              {"label", "Main"},
                              {"protocol", "openai-responses"},
                              {"baseUrl", "https://api.example/v1"},
                              {"models", {"m1"}},
                              {"key", "sk-bound-key-2"}}}});
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  // The starting revision is read rather than assumed, since the bind below is accepted only from
  // the supervisor's current one.
  auto before = call(user_, {{"action", "read"}, {"id", daemon}, {"network_id", network_}});
  const int revision = before["snapshot"]["revision"];
  // Two revisions travel in a bind: the outer 1 is the provider's, and daemon_revision is the
  // supervisor snapshot's. Only the second varies between the calls.
  auto bind = [&](int daemon_revision) {
    return call(
        user_,
        {{"action", "hub_bind"},
         {"id", "main"},
         {"revision", 1},
         {"network_id", network_},
         {"provider",
          {{"daemon_node_id", daemon}, {"daemon_revision", daemon_revision}, {"confirm", true}}}});
  };
  // The refused bind must leave the snapshot as it was. If it starts at 0, a bind from 5 is
  // refused, the bind from 0 is taken, and the snapshot then reads 1.
  EXPECT_EQ(bind(revision + 5)["error"], "daemon_revision_conflict");
  auto bound = bind(revision);
  ASSERT_EQ(bound["ok"], true) << bound.dump();
  const std::string entry = bound["provider_reference"]["daemon_provider_id"];
  // The entry has an id of its own in the supervisor's snapshot, hub_ and 24 hex digits, distinct
  // from the provider's id "main".
  EXPECT_TRUE(std::regex_match(entry, std::regex("^hub_[0-9a-f]{24}$"))) << entry;
  auto after = call(user_, {{"action", "read"}, {"id", daemon}, {"network_id", network_}});
  EXPECT_EQ(after["snapshot"]["revision"], revision + 1);
  // The label in the snapshot carries a prefix in front of the provider's own label, "Main".
  EXPECT_EQ(after["snapshot"]["providers"][0]["label"], "Hub · Main");
  EXPECT_EQ(after.dump().find("sk-bound-key-2"), std::string::npos);

  const std::string q = "?network_id=" + network_;
  auto bindings = get("/api/providers/main/bindings" + q, user_);
  ASSERT_EQ(bindings.status, 200) << bindings.body;
  // Nothing has changed on either side since the bind, so no drift is expected.
  EXPECT_EQ(bindings.value["bindings"][0]["drift"], "in_sync");
  auto sync = post("/api/providers/main/sync" + q, user_, json::object());
  EXPECT_EQ(sync.value["results"][0]["targetId"], daemon);
  EXPECT_EQ(post("/api/providers/nope/test" + q, user_, json::object()).value["error"],
            "hub_provider_not_found");
  // The provider was saved once and stands at revision 1, so a setup that names revision 2 is
  // expected to conflict.
  EXPECT_EQ(post("/api/providers/main/guided-setup" + q, user_,
                 json{{"revision", 2}, {"model", "m1"}, {"kind", "plan"}})
                .status,
            409);
  // A probe that may not run reports not_checked with a reason, unlike the loopback case in the
  // test above, where the probe ran and the result was failed.
  auto test = post("/api/providers/main/test" + q, user_, json::object());
  EXPECT_EQ(test.value["verification"], "not_checked") << test.body;
  EXPECT_EQ(test.value["probe"]["reason"], "probe_not_allowed");
}

// Follows the reference from a provider to a vault key through three saves, at revisions 0, 1 and
// 2, trying to delete the key after each. Only the last delete succeeds.
TEST_F(ProviderSnapshot, AVaultKeyReusedByAProviderCannotBeDeletedUntilTheProviderLetsGo) {
  const std::string q = "?network_id=" + network_;
  // The qualifier reaches the REST helper, which the class's own put hides.
  ASSERT_EQ(
      Routes::put("/api/secrets/TEAM_KEY" + q, user_, json{{"value", "sk-team-value-9"}}).status,
      200);
  // Carries no key of its own: the reference to the vault entry is what satisfies the need for a
  // credential on a first save.
  json provider{{"id", "main"},
                {"label", "Main"},
                {"protocol", "openai-responses"},
                {"baseUrl", "https://api.example/v1"},
                {"models", {"m1"}},
                {"secret_key_ref", "TEAM_KEY"}};
  auto save = [&](int revision, const json& p) {
    return call(user_, {{"action", "hub_put"},
                        {"id", "main"},
                        {"network_id", network_},
                        {"revision", revision},
                        {"provider", p}});
  };
  ASSERT_EQ(save(0, provider)["ok"], true);
  auto refused = send("DELETE", "/api/secrets/TEAM_KEY" + q, bearer(user_), "");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.value["error"], "vault_key_in_use_by_provider");
  // The refusal lists providers by label, "Main", and not by id, "main".
  EXPECT_EQ(refused.value["providers"], json::array({"Main"}));
  // An edit without a new key keeps the reference.
  json edit = provider;
  edit.erase("secret_key_ref");
  ASSERT_EQ(save(1, edit)["ok"], true);
  // The second refusal proves that leaving the reference out of an edit did not drop it.
  EXPECT_EQ(send("DELETE", "/api/secrets/TEAM_KEY" + q, bearer(user_), "").status, 409);
  // A typed key replaces the reference. With no provider pointing at the vault entry any more, the
  // delete below goes through.
  edit["key"] = "sk-own-key-3";
  ASSERT_EQ(save(2, edit)["ok"], true);
  EXPECT_EQ(send("DELETE", "/api/secrets/TEAM_KEY" + q, bearer(user_), "").status, 200);
}

}  // namespace
}  // namespace tessiva

// An OpenCode V2 node's own providers through the relayed requests, against
// a running stand-in: a request moves through the node's steps to its
// result, a typed key is never answered back, one model of a custom provider
// deleted without the rest, a Hub provider applied shows
// as the node's model, and a node of another runtime has no such route.
#include "api_token.h"
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

class OpenCodeV2Provider : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    node_token("coder", "/home/a/.ravo/coder/config.json");
    node_ = get("/api/nodes?alias=coder", user_).value["nodes"][0]["node_id"];
    // Both fields are set because the route depends on the kind of node; the refusals test changes
    // them and the route is gone.
    ASSERT_EQ(post("/api/standin/nodes/" + node_ + "/fields", user_,
                   json{{"runtime", "opencode-cli"}, {"opencode_generation", "v2"}})
                  .status,
              200);
  }
  // Without an id this is the address to post to, with one it is the address of that request. The
  // wait is part of both.
  std::string path(const std::string& rid = "") {
    return "/api/nodes/" + node_ + "/opencode-v2/provider" + (rid.empty() ? "" : "/" + rid) +
           "?wait_ms=1000";
  }
  // Posts the operation and reads until the node is done with it.
  json run(const json& body) {
    auto posted = post(path(), user_, body);
    EXPECT_EQ(posted.status, 202) << posted.body;
    std::string rid = posted.value["request_id"];
    // The list starts with the status the post itself answered, so the reads add the steps that
    // follow "pending".
    std::vector<std::string> seen{posted.value["status"]};
    json read;
    // Three reads are enough in the normal course: in_progress, pulled, then the result. The limit
    // of five keeps a request that never ends from hanging the test.
    for (int i = 0; i < 5; ++i) {
      read = get(path(rid), user_).value;
      seen.push_back(read["status"]);
      // Whatever is not one of the three running states ends the loop, so a failed operation is
      // returned just like a successful one.
      if (read["status"] != "pending" && read["status"] != "in_progress" &&
          read["status"] != "pulled") {
        break;
      }
    }
    // The last expected entry is the status just read, so this checks the three steps before it
    // and the length of four. If the loop runs out, six statuses have been collected and the check
    // fails.
    EXPECT_EQ(seen, (std::vector<std::string>{"pending", "in_progress", "pulled",
                                              read["status"].get<std::string>()}));
    return read;
  }
  std::string node_;
};

TEST_F(OpenCodeV2Provider, ConnectsAKeyWithoutEverAnsweringIt) {
  auto connected = run(json{{"op", "connect_key"},
                            {"integrationID", "deepseek"},
                            {"key", "sk-typed-secret-value-1234567890"},
                            {"label", "work"}});
  ASSERT_EQ(connected["status"], "succeeded") << connected.dump();
  // The answer names the node that carried the operation out, here the same node it was posted to.
  EXPECT_EQ(connected["executor_node_id"], node_);
  EXPECT_EQ(connected["result"]["credential"]["label"], "work");
  auto listed = run(json{{"op", "list_credentials"}});
  EXPECT_EQ(listed["result"]["credentials"].size(), 1u);
  // The search runs over the whole answer as text, so the key is found in whatever field it might
  // turn up. A prefix is enough, and would catch a shortened form of the key as well.
  EXPECT_EQ(listed.dump().find("sk-typed"), std::string::npos);
  EXPECT_EQ(connected.dump().find("sk-typed"), std::string::npos);

  // An unknown integration is still accepted with a request id; the error arrives with the
  // finished request.
  auto unknown = run(json{{"op", "connect_key"}, {"integrationID", "nope"}, {"key", "k"}});
  EXPECT_EQ(unknown["status"], "failed");
  EXPECT_EQ(unknown["error"], "integration_not_found");
}

TEST_F(OpenCodeV2Provider, AppliesAHubProviderAsTheNodesModel) {
  // The provider is saved on the Hub first, because the operation below names it by id alone.
  auto saved = tool_call(user_, "daemon_provider_snapshot",
                         json{{"action", "hub_put"},
                              {"id", "main"},
                              {"network_id", network_},
                              {"revision", 0},
                              {"provider", json{{"id", "main"},
                                                {"label", "Main"},
                                                {"protocol", "openai-responses"},
                                                {"baseUrl", "https://llm.example/v1"},
                                                {"models", json::array({"gpt-5"})},
                                                {"key", "sk-hub-key-0123456789abcdef"}}}});
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  auto applied =
      run(json{{"op", "apply_hub_provider"}, {"hubProviderId", "main"}, {"model", "gpt-5"}});
  ASSERT_EQ(applied["status"], "succeeded") << applied.dump();
  // The node's model name joins "hub-", the provider's id and the model: "main" and "gpt-5" give
  // hub-main/gpt-5.
  EXPECT_EQ(applied["result"]["model"], "hub-main/gpt-5");
  auto custom = run(json{{"op", "list_custom_providers"}});
  // An applied Hub provider is listed among the node's custom ones, and hubProviderId links it
  // back to its source.
  EXPECT_EQ(custom["result"]["providers"][0]["hubProviderId"], "main");
  auto config = get("/api/nodes/" + node_ + "/config", user_).value;
  // The ordinary config read must agree with the operation's result.
  EXPECT_EQ(config["model_effective"], "hub-main/gpt-5");
  // The Hub now lists the node among the provider's bindings, at its revision.
  auto bindings = get("/api/providers/main/bindings?network_id=" + network_, user_).value;
  ASSERT_EQ(bindings["bindings"].size(), 1u) << bindings.dump();
  EXPECT_EQ(bindings["bindings"][0]["target_id"], node_);
  EXPECT_EQ(bindings["bindings"][0]["target_kind"], "node");
  EXPECT_EQ(bindings["bindings"][0]["alias"], "coder");
  EXPECT_EQ(bindings["bindings"][0]["drift"], "in_sync");

  // The operation is taken and then fails on the node, so the error is read from the finished
  // request.
  auto missing = run(json{{"op", "apply_hub_provider"}, {"hubProviderId", "gone"}});
  EXPECT_EQ(missing["error"], "hub_provider_not_found");
}

TEST_F(OpenCodeV2Provider, ACommandSignInFinishesOnTheNodeAndCanBeCancelled) {
  auto started = run(json{{"op", "command_start"}, {"integrationID", "anthropic"}});
  ASSERT_EQ(started["status"], "succeeded") << started.dump();
  // The attempt id is kept because the later status reads refer to it.
  const std::string attempt = started["result"]["attempt"]["id"];
  EXPECT_EQ(started["result"]["attempt"]["status"], "pending");
  EXPECT_FALSE(started["result"]["attempt"]["instructions"].get<std::string>().empty());
  // The same request body is sent twice. The first status read still says "pending" and the second
  // "completed", so it is the reads that bring the sign-in to its end.
  json status{{"op", "command_status"}, {"integrationID", "anthropic"}, {"attemptID", attempt}};
  EXPECT_EQ(run(status)["result"]["attempt"]["status"], "pending");
  EXPECT_EQ(run(status)["result"]["attempt"]["status"], "completed");
  auto listed = run(json{{"op", "list_credentials"}})["result"]["credentials"];
  // The list must not be empty before back() is used. The sign-in just finished is expected as the
  // last credential.
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back()["methodType"], "command");

  // A second attempt is needed, as the first is already completed. No status read comes in
  // between, so this one is cancelled while still pending.
  auto second = run(json{{"op", "command_start"}, {"integrationID", "anthropic"}});
  const std::string other = second["result"]["attempt"]["id"];
  auto cancelled = run(json{{"op", "command_cancel"}, {"attemptID", other}});
  EXPECT_EQ(cancelled["result"]["attempt"]["status"], "cancelled");
  // An OAuth attempt id is no command.
  EXPECT_EQ(run(json{{"op", "command_start"}, {"integrationID", "deepseek"}})["error"],
            "method_not_supported");
}

TEST_F(OpenCodeV2Provider, CustomProviderHeaderAndEnvValuesAreKeptOnlyAsHashes) {
  // The value is kept in a constant because its length, its hash and its absence are all checked
  // below.
  const std::string secret = "hdr-secret-0123456789abcdef";
  auto saved = run(json{{"op", "upsert_custom_provider"},
                        {"id", "gateway"},
                        {"package", "@opencode/ai/providers/openai-compatible"},
                        {"settings", json{{"baseURL", "https://gw.example/v1"}, {"timeout", 3000}}},
                        {"headers", json{{"X-Gateway-Key", secret}}},
                        {"env", json{{"GW_REGION", "eu"}}},
                        {"apiKeyEnvName", "GW_KEY"}});
  ASSERT_EQ(saved["status"], "succeeded") << saved.dump();
  auto listed = run(json{{"op", "list_custom_providers"}});
  EXPECT_EQ(listed.dump().find(secret), std::string::npos);
  json provider;
  // The provider is found by its id, so the test does not depend on the order of the list. If it
  // is missing, the value stays null and the checks below fail.
  for (const auto& p : listed["result"]["providers"]) {
    if (p["id"] == "gateway") provider = p;
  }
  // A header is answered as its name and the length of its value, here 27 characters, which lets a
  // client show that something is set without showing what.
  EXPECT_EQ(provider["headers"],
            json::array({json{{"name", "X-Gateway-Key"}, {"length", secret.size()}}}));
  EXPECT_EQ(provider["env"][0]["name"], "GW_REGION");
  // Settings and the name of the key variable are not hidden; they come back as they were sent.
  EXPECT_EQ(provider["settings"]["timeout"], 3000);
  EXPECT_EQ(provider["apiKeyEnvName"], "GW_KEY");
  auto world = get("/api/standin/opencode-v2/" + node_, user_).value;
  // The stored entry's name joins the provider, the section and the header name with line breaks.
  // The hash proves that the value arrived intact without the value being kept.
  EXPECT_EQ(world["values"]["gateway\nheaders\nX-Gateway-Key"]["sha256"], token_hash(secret));
  EXPECT_EQ(world.dump().find(secret), std::string::npos);
  // Saved again with a key, then without one: the key stays, the headers
  // are what the last save sent.
  json again{{"op", "upsert_custom_provider"},
             {"id", "gateway"},
             {"package", "@opencode/ai/providers/openai-compatible"},
             {"settings", json{{"baseURL", "https://gw.example/v1"}}},
             {"apiKey", "sk-gw-0123456789"}};
  ASSERT_EQ(run(again)["status"], "succeeded");
  // Leaving the key out is not the same as clearing it: the save without one must keep the key
  // from the save before.
  again.erase("apiKey");
  ASSERT_EQ(run(again)["status"], "succeeded");
  world = get("/api/standin/opencode-v2/" + node_, user_).value;
  for (const auto& p : world["custom"]) {
    if (p["id"] == "gateway") {
      EXPECT_EQ(p["credential"], "key");
      // Neither of the later saves sent headers, so the old ones are gone. Headers are replaced by
      // a save, whereas the key is carried over.
      EXPECT_FALSE(p.contains("headers"));
    }
  }
  // The stored hash has to go together with its header, or an entry for a header that no longer
  // exists would stay behind.
  EXPECT_FALSE(world["values"].contains("gateway\nheaders\nX-Gateway-Key"));
}

TEST_F(OpenCodeV2Provider, DeletingOneModelKeepsTheProviderAndItsOtherModels) {
  // Two models are saved so that one is left to check after the first is deleted.
  ASSERT_EQ(run(json{{"op", "upsert_custom_provider"},
                     {"id", "gateway"},
                     {"package", "@opencode/ai/providers/openai-compatible"},
                     {"settings", json{{"baseURL", "https://gw.example/v1"}}},
                     {"models", json::array({json{{"modelID", "big"}},
                                             json{{"modelID", "small"}}})}})["status"],
            "succeeded");
  // Naming a model limits the deletion to that model; the provider stays in the list with "small".
  auto one =
      run(json{{"op", "delete_custom_provider"}, {"providerID", "gateway"}, {"model", "big"}});
  ASSERT_EQ(one["status"], "succeeded") << one.dump();
  ASSERT_EQ(one["result"]["providers"].size(), 1u);
  EXPECT_EQ(one["result"]["providers"][0]["models"], json::array({json{{"modelID", "small"}}}));
  auto gone =
      run(json{{"op", "delete_custom_provider"}, {"providerID", "gateway"}, {"model", "big"}});
  EXPECT_EQ(gone["status"], "failed");
  // The provider still exists at this point, so the error concerns the model and not the provider.
  EXPECT_EQ(gone["error"], "model_not_found");
  // Without a model the whole provider is removed, together with the model it still had. The
  // result is an empty list, not null.
  auto all = run(json{{"op", "delete_custom_provider"}, {"providerID", "gateway"}});
  EXPECT_EQ(all["result"]["providers"], json::array());
}

TEST_F(OpenCodeV2Provider, RefusalsTheClientTellsApart) {
  EXPECT_EQ(get(path("unknown-request"), user_).value["error"], "request_not_found");
  EXPECT_EQ(
      post("/api/nodes/missing/opencode-v2/provider", user_, json{{"op", "list_integrations"}})
          .value["error"],
      "node_not_found");
  // Another runtime is set and the generation cleared with null, so the node stops being one that
  // has this route.
  ASSERT_EQ(post("/api/standin/nodes/" + node_ + "/fields", user_,
                 json{{"runtime", "codex-sdk"}, {"opencode_generation", nullptr}})
                .status,
            200);
  auto other = post(path(), user_, json{{"op", "list_integrations"}});
  EXPECT_EQ(other.status, 404);
  // The status alone would not tell this case from an unknown node or request. Those two carry an
  // error code and a missing route does not.
  EXPECT_FALSE(other.value.contains("error"));
}

TEST_F(OpenCodeV2Provider, TheDaemonAnswersTheCatalogueTheNodeHolds) {
  // The snapshot is compared as a whole later on, so a small catalogue with one provider and one
  // model is enough.
  json catalogue{{"providers", json::array({json{{"id", "p"}}})},
                 {"models", json::array({json{{"providerId", "p"}, {"id", "m"}}})}};
  // One pending read means that the first get below says "pending" and the second one "ready".
  ASSERT_EQ(post("/api/standin/nodes/" + node_ + "/fields", user_,
                 json{{"opencode_catalog", catalogue}, {"standin_catalog_pending_reads", 1}})
                .status,
            200);
  auto queued =
      tool_call(user_, "read_opencode_catalog",
                json{{"daemon_node_id", "d1"}, {"node_id", node_}, {"network_id", network_}});
  ASSERT_EQ(queued["ok"], true) << queued.dump();
  json args{{"request_id", queued["request_id"]}, {"network_id", network_}};
  EXPECT_EQ(tool_call(user_, "get_opencode_catalog", args)["status"], "pending");
  auto ready = tool_call(user_, "get_opencode_catalog", args);
  EXPECT_EQ(ready["status"], "ready");
  EXPECT_EQ(ready["snapshot"], catalogue);
  // The catalogue is ready by now, so this refusal is about who asks and not about the state of
  // the request.
  EXPECT_EQ(tool_call(other_user_, "get_opencode_catalog", args)["error"], "permission_denied");
}

}  // namespace
}  // namespace tessiva

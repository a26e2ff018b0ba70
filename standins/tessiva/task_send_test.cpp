// Task sends as the desktop's send path relies on them: repeats dropped by
// request id, the network-scoped refusals it retries elsewhere, the queued
// answer for an offline agent, and the voice variants.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

// The user belongs to two networks, with near and the offline sleepy in network_ and far in
// shared_. The tests use that split to tell an alias that lives elsewhere from one that exists
// nowhere.
class TaskSend : public Routes {
 protected:
  // The base set-up has to run first, because the posts below already use its user and network.
  void SetUp() override {
    Routes::SetUp();
    // A second network of alice's, shared with bob; "far" lives only there.
    shared_ = post("/api/standin/networks", user_,
                   json{{"name", "team"}, {"members", {{{"username", "bob"}}}}})
                  .value["network_id"];
    post("/api/standin/sessions", user_, json{{"network_id", shared_}, {"alias", "far"}});
    post("/api/standin/sessions", user_,
         json{{"network_id", network_}, {"alias", "sleepy"}, {"status", "offline"}});
    post("/api/standin/sessions", user_, json{{"network_id", network_}, {"alias", "near"}});
  }
  // An empty network leaves the key out of the body instead of sending an empty string; that is
  // how the case without a network is made. The path lets the voice test send the same body to its
  // own route.
  Reply send(const std::string& alias, const std::string& network,
             const json& meta = json::object(), const std::string& path = "/api/task") {
    json body{{"alias", alias}, {"task", "hello"}, {"meta", meta}};
    if (!network.empty()) body["network_id"] = network;
    return post(path, user_, body);
  }
  size_t task_count(const std::string& network) {
    return get("/api/tasks?network_id=" + network, user_).value["tasks"].size();
  }
  std::string shared_;
};

TEST_F(TaskSend, ARepeatedRequestIdCreatesOneTaskAndNamesIt) {
  json meta{{"source", "dashboard-chat"}, {"client_request_id", "dreq_0001"}};
  auto first = send("near", network_, meta);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.value["ok"], true);
  ASSERT_TRUE(first.value["receipt_id"].is_string());
  auto again = send("near", network_, meta);
  EXPECT_EQ(again.status, 429) << again.body;
  EXPECT_EQ(again.value["ok"], false);
  EXPECT_EQ(again.value["error"], "duplicate_send");
  // The refusal names the task the first send created, so a client that lost the first answer can
  // still find it.
  EXPECT_EQ(again.value["task_id"], first.value["task_id"]);
  EXPECT_EQ(task_count(network_), 1u);

  // The memory is per network and per account, and a send without an id is
  // never a repeat.
  EXPECT_EQ(send("nobody", network_, meta).status, 429);
  // The line above was refused although its alias differs, so the alias is no part of the memory.
  // The same id in the other network is new.
  EXPECT_EQ(send("nobody", shared_, meta).status, 200);
  // The user has just used this id in shared_, so a 200 for the other account shows that the
  // memory is kept per account.
  EXPECT_EQ(post("/api/task", other_user_,
                 json{{"alias", "near"}, {"task", "t"}, {"network_id", shared_}, {"meta", meta}})
                .status,
            200);
  EXPECT_EQ(send("near", network_).status, 200);
  EXPECT_EQ(send("near", network_).status, 200);
  // Three are the first send and the two without an id; the refused repeats added none. The two in
  // shared_ are one from each account.
  EXPECT_EQ(task_count(network_), 3u);
  EXPECT_EQ(task_count(shared_), 2u);
}

// An alias missing from the named network is refused with 404 only if it lives in another of the
// sender's networks, as far does. One known nowhere is accepted with 200.
TEST_F(TaskSend, RefusalsTheClientRetriesInAnotherNetwork) {
  struct Case {
    const char* what;
    std::string alias;
    std::string network;
    json meta;
    int status;
    json error;
  };
  // A null error means that only the status is checked. The cases with an empty object as meta
  // carry no request id, so none of them can be refused as a repeat.
  const Case cases[] = {
      {"alias only in another own network", "far", network_, json::object(), 404,
       "alias_not_found"},
      {"the same alias where it lives", "far", shared_, json::object(), 200, nullptr},
      {"alias known nowhere", "nobody", network_, json::object(), 200, nullptr},
      {"no network while in two", "near", "", json::object(), 400, "network_id_required"},
      {"a foreign network", "near", other_network_, json::object(), 403, "forbidden"},
      {"meta that is not an object", "near", network_, json::array(), 400, nullptr},
      {"an empty request id", "near", network_, json{{"client_request_id", ""}}, 400, nullptr},
  };
  for (const auto& c : cases) {
    auto reply = send(c.alias, c.network, c.meta);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    if (c.error.is_string()) {
      EXPECT_EQ(reply.value["error"], c.error) << c.what;
    }
  }
}

// The 202 reply holds an error and queued together and has no ok key, so a client cannot judge it
// by ok alone.
TEST_F(TaskSend, AnOfflineAgentsTaskIsQueuedAndAnsweredWithoutOk) {
  auto reply = send("sleepy", network_, json{{"client_request_id", "dreq_0002"}});
  EXPECT_EQ(reply.status, 202) << reply.body;
  EXPECT_EQ(reply.value["queued"], true);
  EXPECT_EQ(reply.value["error"], "alias_offline");
  EXPECT_FALSE(reply.value.contains("ok"));
  ASSERT_TRUE(reply.value["task_id"].is_string());
  EXPECT_EQ(task_count(network_), 1u);
  // A queued task is remembered like a delivered one, so its repeat is refused too.
  EXPECT_EQ(send("sleepy", network_, json{{"client_request_id", "dreq_0002"}}).status, 429);
}

// The first send has no target and is refused. The second makes vt-1 known in network_, which the
// control calls below depend on.
TEST_F(TaskSend, VoiceTasksNeedATargetThatControlCallsThenFind) {
  EXPECT_EQ(send("near", network_, json::object(), "/api/voice/tasks").value["error"],
            "voice_target_id_required");
  auto voiced = send("near", network_, json{{"voice_target_id", "vt-1"}}, "/api/voice/tasks");
  ASSERT_EQ(voiced.status, 200) << voiced.body;

  struct Case {
    const char* what;
    json body;
    int status;
    json result;
  };
  // A target is looked up within its network: vt-1 is applied in network_ but answers 409 in
  // shared_, just like the unknown vt-2. A foreign network gives 403, not 409, so access is
  // decided ahead of the target.
  const Case cases[] = {
      {"a known target",
       json{{"network_id", network_}, {"voice_target_id", "vt-1"}, {"action", "stop"}}, 200,
       "applied"},
      {"an unknown target", json{{"network_id", network_}, {"voice_target_id", "vt-2"}}, 409,
       "changed"},
      {"the target in another network", json{{"network_id", shared_}, {"voice_target_id", "vt-1"}},
       409, "changed"},
      {"no network", json{{"voice_target_id", "vt-1"}}, 400, nullptr},
      {"a foreign network", json{{"network_id", other_network_}, {"voice_target_id", "vt-1"}}, 403,
       nullptr},
  };
  for (const auto& c : cases) {
    auto reply = post("/api/voice/control", user_, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    // The 400 and 403 cases have a null result and are checked by status alone.
    if (c.result.is_string()) {
      EXPECT_EQ(reply.value["result"], c.result) << c.what;
    }
  }
}

}  // namespace
}  // namespace tessiva

// Tasks read back and acted on: list filters and paging, the diagnostic of
// an unanswered task, the event feed, queue operations guarded by the
// receipt, and recall.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;
using testing::StreamReader;

class Tasks : public Routes {
 protected:
  json send(const std::string& alias, const std::string& text = "t") {
    return post("/api/task", user_,
                json{{"alias", alias}, {"task", text}, {"network_id", network_}})
        .value;
  }
  json task(const std::string& id) { return get("/api/tasks/" + id, user_).value; }
  Reply move(const std::string& id, const json& body) {
    return post("/api/standin/tasks/" + id, user_, body);
  }
};

// Seeding takes ids, states and times as given and fills in the rest. The list is newest first, so
// the 11:00 row comes before the 10:00 one although it was seeded second.
TEST_F(Tasks, SeededRowsKeepTheirIdsAndTimes) {
  auto put = [&](const std::string& token, const std::string& network, const json& rows) {
    return post("/api/standin/tasks", token, json{{"network_id", network}, {"rows", rows}});
  };
  auto seeded = put(user_, network_,
                    {{{"task_id", "t-old"},
                      {"to_name", "writer"},
                      {"status", "replied"},
                      {"created_at", "2026-03-10T10:00:00.250Z"}},
                     {{"task_id", "t-new"},
                      {"to_name", "reviewer"},
                      {"from_name", "ann"},
                      {"priority", "high"},
                      {"created_at", "2026-03-10 11:00:00"}}});
  ASSERT_EQ(seeded.status, 200) << seeded.body;
  auto tasks = get("/api/tasks?network_id=" + network_, user_).value["tasks"];
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0]["task_id"], "t-new");
  // The seeded time used a space and no zone; it reads back in the ISO form with T and Z.
  EXPECT_EQ(tasks[0]["created_at"], "2026-03-10T11:00:00Z");
  EXPECT_EQ(tasks[0]["from_name"], "ann");
  EXPECT_EQ(tasks[0]["priority"], "high");
  // This row named no status and gets the default. In the same way the row without from_name is
  // credited to the user who seeded it.
  EXPECT_EQ(tasks[0]["status"], "queued");
  EXPECT_EQ(tasks[1]["from_name"], "alice");
  EXPECT_EQ(tasks[1]["status"], "replied");
  // Seeding again replaces the row.
  put(user_, network_, {{{"task_id", "t-old"}, {"to_name", "writer"}, {"status", "failed"}}});
  EXPECT_EQ(task("t-old")["task"]["status"], "failed");

  struct Case {
    const char* what;
    std::string token;
    std::string network;
    json rows;
    int status;
  };
  // Each case breaks one rule and keeps the rest valid, so the status can be pinned to that rule.
  // In the last one the user writes to a network of their own, and only the id, already taken
  // elsewhere, is refused.
  const Case refused[] = {
      {"into a foreign network",
       user_,
       other_network_,
       {{{"task_id", "x"}, {"to_name", "w"}}},
       403},
      {"without a receiver", user_, network_, {{{"task_id", "x"}}}, 400},
      {"with an unreadable time",
       user_,
       network_,
       {{{"task_id", "x"}, {"to_name", "w"}, {"created_at", "yesterday"}}},
       400},
      {"over another network's task",
       other_user_,
       other_network_,
       {{{"task_id", "t-new"}, {"to_name", "w"}}},
       409},
  };
  for (const auto& c : refused)
    EXPECT_EQ(put(c.token, c.network, c.rows).status, c.status) << c.what;
  // Still the two seeded tasks: neither the second seeding nor a refused row added one.
  EXPECT_EQ(get("/api/tasks?network_id=" + network_, user_).value["tasks"].size(), 2u);
}

// Sends alternate between two aliases: tasks 0 and 2 go to "even", 1 and 3 to "odd". The filter
// for "odd" must therefore give 3, then 1.
TEST_F(Tasks, ListsFilterAndPageNewestFirst) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i)
    ids.push_back(send(i % 2 ? "odd" : "even", std::to_string(i))["task_id"]);
  auto query = [&](const std::string& q) {
    std::vector<std::string> out;
    auto reply = get("/api/tasks?network_id=" + network_ + q, user_);
    for (const auto& t : reply.value["tasks"]) out.push_back(t["task_id"]);
    return out;
  };
  // All four were created within a second or two: paging ties by id order.
  auto all = query("");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all.front(), ids.back());
  EXPECT_EQ(query("&to_name=odd"), (std::vector<std::string>{ids[3], ids[1]}));
  EXPECT_EQ(query("&task_id=" + ids[2] + "&limit=1"), std::vector<std::string>{ids[2]});
  EXPECT_EQ(query("&limit=2").size(), 2u);
  EXPECT_EQ(query("&from_name=nobody"), std::vector<std::string>{});
  // The newest task serves as the cursor for the next page.
  auto first = get("/api/tasks?network_id=" + network_ + "&limit=1", user_).value["tasks"][0];
  // The time alone would skip tasks created in the same second as the cursor. Quoting its id as
  // well brings back 2, 1 and 0 without repeating 3.
  auto older =
      query("&before=" + first["created_at"].get<std::string>() + "&before_task_id=" + ids[3]);
  EXPECT_EQ(older, (std::vector<std::string>{ids[2], ids[1], ids[0]}));

  auto with =
      get("/api/tasks?network_id=" + network_ + "&to_name=odd&include_execution=1", user_).value;
  // Both of odd's tasks are open and newer than a day; none was started.
  EXPECT_EQ(with["execution"]["version"], 1);
  EXPECT_EQ(with["execution"]["target"], "odd");
  EXPECT_EQ(with["execution"]["queued"], 2);
  EXPECT_EQ(with["execution"]["nodes"].size(), 1u);
  // The execution summary is added only when the request asks for it.
  EXPECT_FALSE(get("/api/tasks?network_id=" + network_, user_).value.contains("execution"));
  EXPECT_EQ(first["receipt_id"].is_string(), true);
  // A field the task does not have yet is present as null, so clients need not test for the key.
  EXPECT_TRUE(first.contains("consumed_at") && first["result"].is_null());
  auto flow = get(
      "/api/org/live-flow?network_id=" + network_ + "&include_execution=1&execution_only=1", user_);
  auto whole = flow.value["execution"];
  // Without a to_name the summary covers the whole network and names no target. Only the sum of
  // the three states is checked, which must account for all four sends.
  EXPECT_EQ(whole["target"], nullptr);
  EXPECT_EQ(
      whole["queued"].get<int>() + whole["executing"].get<int>() + whole["waiting"].get<int>(), 4);
  EXPECT_EQ(get("/api/org/live-flow?network_id=" + other_network_, user_).status, 403);
}

// One task is walked from an absent session to an answered task. The steps build on each other:
// each starts from the state the one before left, so they cannot be reordered or run alone.
TEST_F(Tasks, TheDiagnosticSaysWhereDeliveryStands) {
  std::string node = node_token("worker");
  std::string id = send("worker")["task_id"];
  struct Step {
    const char* what;
    std::function<void()> arrange;
    const char* code;
    int live;
  };
  // Lives outside the steps so that the connection stays open after the step that makes it. The
  // later steps count on it for their one live connection.
  std::unique_ptr<StreamReader> stream;
  const Step steps[] = {
      {"no status row", [] {}, "target_session_missing", 0},
      {"offline",
       [&] {
         post("/api/standin/sessions", user_,
              json{{"network_id", network_}, {"alias", "worker"}, {"status", "offline"}});
       },
       "target_session_offline", 0},
      {"online without a stream", [&] { report(node, "worker", network_); }, "target_no_live_sse",
       0},
      {"online with its stream",
       [&] {
         stream = std::make_unique<StreamReader>(hub_->port(), "/events/network/" + network_, node);
         // The diagnostic counts live connections, so it must not be read before this one is
         // established. A failed ASSERT leaves only the lambda; the loop goes on.
         ASSERT_TRUE(stream->wait_for("connected"));
       },
       "delivered_waiting_for_agent", 1},
      {"submitted to the runtime",
       [&] {
         move(id, json{{"runtime_submitted_at", "2026-01-01T00:00:00Z"}});
       },
       "runtime_submitted_waiting_for_signal", 1},
      {"replied",
       [&] {
         move(id, json{{"status", "replied"}, {"reply", "done"}});
       },
       "terminal", 1},
  };
  for (const auto& s : steps) {
    s.arrange();
    auto body = task(id);
    EXPECT_EQ(body["diagnostic"]["code"], s.code) << s.what;
    EXPECT_EQ(body["diagnostic"]["schema_version"], 1) << s.what;
    EXPECT_EQ(body["diagnostic"]["evidence"]["live_sse_connections"], s.live) << s.what;
    EXPECT_EQ(body["task"]["task_id"], id) << s.what;
  }
  // The stream opened with the node's own token also received the reply and the status change made
  // by the last step.
  EXPECT_TRUE(stream->wait_for("\"type\":\"new_reply\""));
  EXPECT_NE(stream->body().find("\"type\":\"task_status_transition\""), std::string::npos);
  post("/api/standin/events", user_,
       json{{"stream", "network"}, {"network_id", network_}, {"close", true}});

  EXPECT_EQ(get("/api/tasks/unknown", user_).status, 404);
  // The task is the user's own here; naming a foreign network in the query is enough for a
  // refusal.
  EXPECT_EQ(get("/api/tasks/" + id + "?network_id=" + other_network_, user_).status, 403);
  // Sent by the other user, so reading and recalling it must both be refused for the first one.
  std::string theirs =
      post("/api/task", other_user_, json{{"alias", "w"}, {"task", "t"}}).value["task_id"];
  EXPECT_EQ(get("/api/tasks/" + theirs, user_).status, 403);
  EXPECT_EQ(post("/api/tasks/" + theirs + "/recall", user_, json::object()).status, 403);
}

// A conversation with an agent is woken by a reply that names the agent as
// its sender; the feed shows whom it answers.
TEST_F(Tasks, AReplyOnTheNetworkStreamNamesTheAgentAndTheAsker) {
  std::string id = send("worker")["task_id"];
  // Opened before the reply is posted, so that the event arrives on a connection already
  // listening.
  StreamReader stream(hub_->port(), "/events/network/" + network_, user_);
  ASSERT_TRUE(stream.wait_for("connected"));
  ASSERT_EQ(move(id, json{{"status", "replied"}, {"reply", "done"}}).status, 200);
  ASSERT_TRUE(stream.wait_for("\"type\":\"new_reply\""));
  std::string body = stream.body();
  // Cuts the JSON out of the event stream: finds the type, goes back to the "data: " that starts
  // its line, skips those six characters and reads up to the line break.
  size_t start = body.rfind("data: ", body.find("\"type\":\"new_reply\"")) + 6;
  json reply = json::parse(body.substr(start, body.find('\n', start) - start));
  EXPECT_EQ(reply["task_id"], id);
  // The direction is the reverse of the task's: the agent that received it is now the sender, and
  // the asker is the receiver.
  EXPECT_EQ(reply["from"], "worker");
  EXPECT_EQ(reply["to"], "alice");
  EXPECT_EQ(reply["from_name"], "worker");
}

// A task is transferred, the new one retried and the result cancelled. Each operation quotes the
// receipt from the answer before it, since a receipt belongs to one task.
TEST_F(Tasks, QueueOperationsNeedTheCurrentReceiptAndAQueuedTask) {
  // The comma operator runs node_token first, for its effect of creating the node, and then keeps
  // the id that the lookup finds.
  std::string target_node =
      (node_token("second"), get("/api/nodes?alias=second", user_).value["nodes"][0]["node_id"]);
  json first = send("worker");
  std::string id = first["task_id"], receipt = first["receipt_id"];
  std::string base = "/api/tasks/" + id + "/queue/";
  EXPECT_EQ(post(base + "retry", user_, json{{"receipt_id", "stale"}, {"confirm", true}}).status,
            409);
  // The receipt is right but the node is unknown. The refusal must leave the task queued, because
  // the transfer below uses the same receipt and has to succeed.
  EXPECT_EQ(
      post(base + "transfer", user_, json{{"receipt_id", receipt}, {"target_node_id", "nowhere"}})
          .status,
      409);

  auto moved =
      post(base + "transfer", user_,
           json{{"receipt_id", receipt}, {"confirm", true}, {"target_node_id", target_node}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  std::string next = moved.value["task_id"];
  // A transfer does not readdress the task. It opens a new one for the target and closes the old
  // one as "transferred".
  EXPECT_NE(next, id);
  EXPECT_EQ(task(next)["task"]["to_name"], "second");
  EXPECT_EQ(task(id)["task"]["status"], "transferred");
  // The old task is no longer queued, whatever receipt is quoted.
  EXPECT_EQ(post(base + "retry", user_, json{{"receipt_id", receipt}}).status, 409);

  std::string next_receipt = moved.value["receipt_id"];
  auto retried =
      post("/api/tasks/" + next + "/queue/retry", user_, json{{"receipt_id", next_receipt}});
  ASSERT_EQ(retried.status, 200) << retried.body;
  std::string third = retried.value["task_id"];
  auto cancelled = post("/api/tasks/" + third + "/queue/cancel", user_,
                        json{{"receipt_id", retried.value["receipt_id"]}});
  // A cancel, unlike the transfer, ends the task under its own id and reports it as recalled.
  EXPECT_EQ(cancelled.value["task_id"], third);
  EXPECT_EQ(cancelled.value["recalled"], true);

  auto events = get("/api/task_events?network_id=" + network_ + "&task_id=" + id, user_).value;
  // Newest first, and just two: the refused retries and the refused transfer left no event on the
  // first task.
  EXPECT_EQ(events["count"], 2);
  EXPECT_EQ(events["events"][0]["type"], "transfer");
  EXPECT_EQ(events["events"][1]["type"], "created");
  EXPECT_EQ(get("/api/task_events?network_id=" + other_network_, user_).status, 403);
}

TEST_F(Tasks, AQueueReceiptIsQuotedOnlyByTheSenderAndTheChangeIsAnnounced) {
  const std::string rid = "0b9f5b8e-2c1d-4f3a-9e8d-7c6b5a4f3e2d";
  // Both seeded rows carry this same receipt, so the sender is the only thing that sets them
  // apart.
  json queue{{"version", 1}, {"phase", "waiting"}, {"receipt_id", rid}};
  auto seeded = post("/api/standin/tasks", user_,
                     json{{"network_id", network_},
                          {"rows",
                           {{{"task_id", "q-mine"}, {"to_name", "worker"}, {"queue", queue}},
                            {{"task_id", "q-ann"},
                             {"to_name", "worker"},
                             {"from_name", "ann"},
                             {"queue", queue}}}}});
  ASSERT_EQ(seeded.status, 200) << seeded.body;
  // The receipt matches, yet the task was sent under another name; knowing the receipt is not
  // enough.
  EXPECT_EQ(post("/api/tasks/q-ann/queue/cancel", user_, json{{"receipt_id", rid}}).status, 403);
  StreamReader stream(hub_->port(), "/events/network/" + network_, user_);
  ASSERT_TRUE(stream.wait_for("connected"));
  auto cancelled = post("/api/tasks/q-mine/queue/cancel", user_, json{{"receipt_id", rid}});
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(task("q-mine")["task"]["status"], "cancelled");
  ASSERT_TRUE(stream.wait_for("\"task_stage\"")) << stream.body();
  // The closing brace right after the version matters: the announced queue has lost its phase and
  // its receipt_id, so other listeners on the network do not learn the receipt.
  EXPECT_NE(stream.body().find("\"queue\":{\"version\":1}"), std::string::npos);
}

// Two tasks are needed: one stays open for the recall and its repeat, the other is completed first
// so that its recall is refused.
TEST_F(Tasks, RecallIsOnceAndNeverOfAnAnsweredTask) {
  std::string open = send("worker")["task_id"];
  std::string answered = send("worker")["task_id"];
  move(answered, json{{"status", "completed"}, {"result", "ok"}});
  auto first = post("/api/tasks/" + open + "/recall", user_, json::object());
  EXPECT_EQ(first.value["recalled"], true);
  EXPECT_EQ(first.value["already_recalled"], false);
  auto again = post("/api/tasks/" + open + "/recall", user_, json::object());
  EXPECT_EQ(again.value["already_recalled"], true);
  // The repeat succeeds but does not recall again; the time of the first recall is kept.
  EXPECT_EQ(again.value["recalled_at"], first.value["recalled_at"]);
  auto late = post("/api/tasks/" + answered + "/recall", user_, json::object());
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(late.value["error"], "task_already_terminal");
  auto unknown = post("/api/tasks/unknown/recall", user_, json::object());
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.value["error"], "not_found");
  // The refused recall must not have touched the stored result.
  EXPECT_EQ(get("/api/tasks?network_id=" + network_ + "&task_id=" + answered, user_)
                .value["tasks"][0]["result"],
            "ok");
}

}  // namespace
}  // namespace tessiva

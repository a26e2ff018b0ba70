// What the desktop's conversation and outbox read from a send: the stored
// request id in every task row, the recipient the Hub delivered to, a send
// whose answer is lost after the Hub committed it, an older Hub that keeps no
// metadata, the test rows of a conversation, and the turn tools of /mcp.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

// The fixture registers two sessions: "bot" without a status, which the cases below see as online,
// and "sleepy" as offline, so that a send to it takes the queued path. Any other alias used in a
// test has no session unless that test registers one.
class ChatSend : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    post("/api/standin/sessions", user_, json{{"network_id", network_}, {"alias", "bot"}});
    post("/api/standin/sessions", user_,
         json{{"network_id", network_}, {"alias", "sleepy"}, {"status", "offline"}});
  }
  // The task text is the same for each send, so two sends to one alias differ only by their
  // request id. An empty id leaves the key out of the metadata instead of storing an empty string.
  Reply send(const std::string& alias, const std::string& request_id) {
    json meta{{"source", "dashboard-chat"}};
    if (!request_id.empty()) meta["client_request_id"] = request_id;
    return post(
        "/api/task", user_,
        json{{"alias", alias}, {"task", "hello"}, {"network_id", network_}, {"meta", meta}});
  }
  // The query is appended as it stands after the network id, so a filter has to bring its own
  // leading "&", as in "&to_name=bot".
  json tasks(const std::string& query = "") {
    return get("/api/tasks?network_id=" + network_ + query, user_).value["tasks"];
  }
  // The metadata arrives as a string that itself holds JSON, hence the second parse. A row with
  // null metadata and a row whose metadata lacks the key both give "", which no id in these tests
  // equals.
  static std::string request_id_of(const json& row) {
    if (!row["meta_json"].is_string()) return "";
    return json::parse(row["meta_json"].get<std::string>()).value("client_request_id", "");
  }
};

// Tests that need several ids keep the first 30 characters and append two digits, so 10 gives an
// id ending in "567810".
constexpr const char* kId = "dreq_0123456789abcdef0123456789abcdef";

TEST_F(ChatSend, RowsCarryTheRequestIdAndTheAnswerNamesTheRecipient) {
  struct Case {
    const char* alias;
    int status;
    bool queued;
    json session_status;
  };
  // Only a known session that is offline makes the answer 202 and queued. An alias without a
  // session is still accepted with 200, and its null session_status is what tells it from "bot".
  const Case cases[] = {{"bot", 200, false, "online"},
                        {"sleepy", 202, true, "offline"},
                        {"unknown", 200, false, nullptr}};
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own id, ending in 10, 11 and 12, so that no send can be taken for a
    // repeat of the one before.
    std::string id = std::string(kId).substr(0, 30) + std::to_string(10 + n++);
    auto reply = send(c.alias, id);
    ASSERT_EQ(reply.status, c.status) << c.alias << ": " << reply.body;
    EXPECT_EQ(reply.value["queued"], c.queued) << c.alias;
    EXPECT_EQ(reply.value["session_status"], c.session_status) << c.alias;
    EXPECT_EQ(reply.value["actual_to"]["alias"], c.alias);
    EXPECT_EQ(reply.value["actual_to"]["network_id"], network_);
    auto rows = tasks("&to_name=" + std::string(c.alias));
    ASSERT_EQ(rows.size(), 1u) << c.alias;
    EXPECT_EQ(request_id_of(rows[0]), id) << c.alias;
    // The fields must be present and null. The contains() check has to come first, because
    // operator[] on this non-const value inserts a null for a missing key, and an absent field
    // would then pass.
    for (const char* field : {"from_node_id", "in_reply_to", "thread_id", "turn_id", "stage"}) {
      EXPECT_TRUE(rows[0].contains(field) && rows[0][field].is_null()) << field;
    }
  }
}

// The sender cannot tell a lost answer from a lost request. Repeating the send with the same id
// settles it: a refusal as a duplicate means that the first one was stored.
TEST_F(ChatSend, ALostAnswerLeavesTheCommittedTaskAndARepeatIsADuplicate) {
  struct Case {
    const char* what;
    json rule;
  };
  const Case cases[] = {
      {"dropped after the headers", json{{"drop", "after_headers"}}},
      {"answered as a server error", json{{"status", 503}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string id = std::string(kId).substr(0, 30) + std::to_string(20 + n++);
    // The rule is copied because the table is const. With after_route the handler runs and commits
    // before the fault spoils the answer, which is the situation under test.
    json rule = c.rule;
    rule["path"] = "/api/task";
    rule["after_route"] = true;
    ASSERT_EQ(post("/api/standin/faults", user_, rule).status, 200) << c.what;
    auto lost = send("bot", id);
    // A connection dropped after the headers may already have delivered status 200, so the status
    // alone does not show the loss. The answer counts as received only if a JSON object came with
    // it.
    EXPECT_FALSE(lost.status == 200 && lost.value.is_object()) << c.what << ": " << lost.body;
    auto again = send("bot", id);
    // This answer comes from the route itself, so the test also relies on the fault rule having
    // been used up by the first send.
    EXPECT_EQ(again.status, 429) << c.what << ": " << again.body;
    EXPECT_EQ(again.value["error"], "duplicate_send") << c.what;
    int held = 0;
    // Each comparison adds 0 or 1. The list is filtered by id because in the second case it also
    // holds the row left by the first, whose id ends in 20 and not 21.
    for (const auto& row : tasks()) held += request_id_of(row) == id;
    EXPECT_EQ(held, 1) << c.what;
  }
  // A rule that runs after the route never answers in its place.
  EXPECT_EQ(post("/api/standin/faults", user_,
                 json{{"path", "/api/task"}, {"after_route", true}, {"body_has_key", "meta"}})
                .status,
            400);
  EXPECT_EQ(
      post("/api/standin/faults", user_, json{{"path", "/api/task"}, {"after_route", 1}}).status,
      400);
}

// The first row brings its own id and creation time, the second leaves both out, so the test
// covers given and generated values in one request.
TEST_F(ChatSend, TestRowsKeepWhatTheConversationReads) {
  auto put = post("/api/standin/tasks", user_,
                  json{{"network_id", network_},
                       {"rows",
                        {{{"task_id", "t-old"},
                          {"from_name", "alice"},
                          {"to_name", "bot"},
                          {"content", "ok"},
                          {"created_at", "2025-01-05 03:04:05"}},
                         {{"from_name", "bot"},
                          {"to_name", "carol"},
                          {"content", "asked"},
                          {"result", "steer {\"ok\":true,\"delivered\":\"steer\"}"},
                          {"from_node_id", "n-1"},
                          {"in_reply_to", "t-old"},
                          {"meta", {{"client_request_id", kId}}}}}}});
  ASSERT_EQ(put.status, 200) << put.body;
  ASSERT_EQ(put.value["task_ids"].size(), 2u);
  // The second row was sent without a task_id, so the one made for it has to be read from the
  // answer, where ids stand in the order of the rows.
  std::string made = put.value["task_ids"][1];
  auto outgoing = tasks("&from_name=bot");
  ASSERT_EQ(outgoing.size(), 1u);
  EXPECT_EQ(outgoing[0]["task_id"], made);
  EXPECT_EQ(outgoing[0]["from_node_id"], "n-1");
  EXPECT_EQ(outgoing[0]["in_reply_to"], "t-old");
  EXPECT_EQ(request_id_of(outgoing[0]), kId);
  auto old = tasks("&task_id=t-old");
  ASSERT_EQ(old.size(), 1u);
  // The time was written with a space and no zone, and is read back in ISO form with "T" and "Z".
  EXPECT_EQ(old[0]["created_at"], "2025-01-05T03:04:05Z");
  EXPECT_TRUE(old[0]["meta_json"].is_null());
  // Metadata must be an object: a plain string is refused with 400.
  EXPECT_EQ(post("/api/standin/tasks", user_,
                 json{{"network_id", network_},
                      {"rows", {{{"to_name", "bot"}, {"meta", "not an object"}}}}})
                .status,
            400);
}

TEST_F(ChatSend, PersonRowsSayTheirSeverityAndWhatTheyAnswer) {
  auto put = post("/api/standin/messages", user_,
                  json{{"scope", "user"},
                       {"network_id", network_},
                       {"rows",
                        {{{"from", "bot"},
                          {"content", "disk almost full"},
                          {"meta", {{"severity", "warning"}, {"in_reply_to", "t-1"}}}},
                         {{"from", "bot"}, {"content", "plain"}}}}});
  ASSERT_EQ(put.status, 200) << put.body;
  auto rows = get("/api/messages?scope=user&network_id=" + network_, user_).value["messages"];
  // Keyed by content, so the checks do not depend on the order in which the messages are listed.
  std::map<std::string, std::pair<json, json>> seen;
  for (const auto& r : rows) seen[r["content"]] = {r["severity"], r["in_reply_to"]};
  EXPECT_EQ(seen["disk almost full"], (std::pair<json, json>{"warning", "t-1"}));
  EXPECT_EQ(seen["plain"], (std::pair<json, json>{nullptr, nullptr}));
}

class TurnTools : public ChatSend {
 protected:
  // The variable has to be set before the base SetUp(), which already posts sessions to a running
  // Hub; set afterwards it would miss the start.
  void SetUp() override {
    extra_env_ = {{"TESSIVA_STANDIN_TURN_TOOLS", "1"}};
    ChatSend::SetUp();
  }
};

TEST_F(TurnTools, AnswerFromTheTargetsRuntime) {
  // "steady" can steer and interrupt, while "bot" was registered without either ability, so the
  // same call can be tried against both.
  post("/api/standin/sessions", user_,
       json{{"network_id", network_},
            {"alias", "steady"},
            {"turn_steer", true},
            {"turn_interrupt", true}});
  // A failed tool call is still a JSON-RPC result, marked by isError, so only "result" is read
  // here and never "error".
  auto call = [&](const json& args) {
    json rpc{{"jsonrpc", "2.0"},
             {"id", 7},
             {"method", "tools/call"},
             {"params", {{"name", "send_message"}, {"arguments", args}}}};
    auto result = post("/mcp", user_, rpc).value["result"];
    return std::pair<bool, std::string>{result["isError"], result["content"][0]["text"]};
  };
  struct Case {
    const char* what;
    json args;
    bool is_error;
    const char* text_starts;
  };
  // The two missing abilities are reported differently: a steer that cannot be delivered is a
  // normal answer saying "missed", but an interrupt that cannot be delivered is an error.
  const Case cases[] = {
      {"steer into a runtime that steers",
       json{{"alias", "steady"}, {"message", "m"}, {"steer", true}}, false,
       R"({"ok":true,"queued":true})"},
      {"steer into one that cannot", json{{"alias", "bot"}, {"message", "m"}, {"steer", true}},
       false, R"({"ok":true,"delivered":"missed"})"},
      {"interrupt", json{{"alias", "steady"}, {"control", "interrupt"}}, false,
       R"({"ok":true,"control":"interrupt"})"},
      {"interrupt unsupported", json{{"alias", "bot"}, {"control", "interrupt"}}, true,
       "interrupt_unsupported"},
      {"unknown agent", json{{"alias", "ghost"}, {"message", "m"}}, true, "alias_not_found"},
      {"another control", json{{"alias", "bot"}, {"control", "stop"}}, true, "invalid_arguments"},
      {"nothing to send", json{{"alias", "bot"}}, true, "invalid_arguments"},
  };
  httplib::Client client("127.0.0.1", hub_->port());
  // The count below is exact, so records from before the loop must not be in the list.
  client.Delete("/api/standin/mcp-messages", bearer(user_));
  for (const auto& c : cases) {
    auto [is_error, text] = call(c.args);
    EXPECT_EQ(is_error, c.is_error) << c.what << ": " << text;
    // rfind() from position 0 can match only at the start, which makes this a prefix test; an
    // error may go on with more text after its code word.
    EXPECT_EQ(text.rfind(c.text_starts, 0), 0u) << c.what << ": " << text;
  }
  auto recorded = get("/api/standin/mcp-messages", user_).value["messages"];
  // Seven calls leave five records, which fits the two calls with invalid arguments leaving none.
  ASSERT_EQ(recorded.size(), 5u);
  EXPECT_EQ(recorded[2]["control"], "interrupt");
  EXPECT_EQ(recorded[0]["steer"], true);

  auto listed = post("/mcp", user_, json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
  // If the tool is not listed, this stays null and the comparison after the loop fails.
  json control;
  for (const auto& tool : listed.value["result"]["tools"]) {
    if (tool["name"] == "send_message") control = tool["inputSchema"]["properties"]["control"];
  }
  EXPECT_EQ(control["enum"], json::array({"interrupt"}));
}

TEST_F(TurnTools, AnInterruptIsAnsweredAsTheTestChose) {
  post("/api/standin/sessions", user_,
       json{{"network_id", network_}, {"alias", "steady"}, {"turn_interrupt", true}});
  auto interrupt = [&] {
    json rpc{{"jsonrpc", "2.0"},
             {"id", 9},
             {"method", "tools/call"},
             {"params",
              {{"name", "send_message"},
               {"arguments", {{"alias", "steady"}, {"control", "interrupt"}}}}}};
    auto result = post("/mcp", user_, rpc).value["result"];
    return std::pair<bool, std::string>{result["isError"], result["content"][0]["text"]};
  };
  // "ack" and "noack" both succeed, and only the "interrupted" key tells a confirmed interrupt
  // from an unconfirmed one.
  const std::pair<const char*, std::pair<bool, std::string>> cases[] = {
      {"ack", {false, R"({"control":"interrupt","interrupted":true,"ok":true})"}},
      {"refuse", {true, "interrupt_failed: the node did not take the interrupt"}},
      {"noack", {false, R"({"control":"interrupt","ok":true})"}},
  };
  for (const auto& [mode, expected] : cases) {
    EXPECT_EQ(post("/api/standin/interrupt", user_, json{{"mode", mode}}).status, 200) << mode;
    auto got = interrupt();
    EXPECT_EQ(got.first, expected.first) << mode;
    // Refusals are text; answers are JSON, compared as JSON.
    if (expected.first) {
      EXPECT_EQ(got.second, expected.second) << mode;
    } else {
      EXPECT_EQ(json::parse(got.second), json::parse(expected.second)) << mode;
    }
  }
  EXPECT_EQ(post("/api/standin/interrupt", user_, json{{"mode", "sometimes"}}).status, 400);
}

class OlderHubSend : public ChatSend {
 protected:
  void SetUp() override {
    extra_env_ = {{"TESSIVA_STANDIN_TASK_META", "drop"}};
    ChatSend::SetUp();
  }
};

// With the metadata dropped the Hub has no stored id to compare a repeat with, so the second send
// gets 200 where the other fixture gets 429, and two rows remain.
TEST_F(OlderHubSend, KeepsNoMetadataSoARepeatIsANewTask) {
  EXPECT_EQ(send("bot", kId).status, 200);
  EXPECT_EQ(send("bot", kId).status, 200);
  auto rows = tasks();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_TRUE(row["meta_json"].is_null());
}

}  // namespace
}  // namespace tessiva

// Node requests relayed through the Hub: the simulated node answers from the
// disk a test arranged, one request at a time, and a result is read back by
// tool or long poll with its content handed out once.
#include "testing/routes_fixture.h"

#include <chrono>
#include <thread>

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Tests hand a request to the node "worker" with call(), get a request id back at once and fetch
// the result with wait(). The answers come from the disk arranged in SetUp. A node takes one
// request at a time, so a test has to wait for one to finish before it sends the next, unless the
// overlap is what it checks.
class NodeRelay : public Routes {
 protected:
  json call(const std::string& token, const std::string& tool, const json& args) {
    return tool_call(token, tool, args);
  }
  // An unknown alias gives an empty text, which SetUp turns into a fatal failure.
  std::string node_id_of(const std::string& alias) {
    auto listed = get("/api/nodes?light=1&network_id=" + network_, user_);
    for (const auto& n : listed.value["nodes"]) {
      if (n["alias"] == alias) return n["node_id"];
    }
    return "";
  }
  void SetUp() override {
    Routes::SetUp();
    node_token("worker");
    node_ = node_id_of("worker");
    ASSERT_FALSE(node_.empty());
    // The node must exist before a disk can be given to it. One file lies in a subfolder so that a
    // listing has a folder to show, and the log times 100 and 200 let a since_ts value split them.
    auto disk = post(
        "/api/standin/node-disk", user_,
        json{{"node_id", node_},
             {"rules", "# Rules\n"},
             {"files", {{"README.md", "hello\n"}, {"src/main.ts", "let x = 1;\n"}}},
             {"logs", json::array({json{{"ts", 100}, {"level", "info"}, {"text", "boot"}},
                                   json{{"ts", 200}, {"level", "error"}, {"text", "disk full"}}})},
             {"skills",
              json::array({json{{"name", "release"}, {"description", "Cut a release"}}})}});
    ASSERT_EQ(disk.status, 200) << disk.body;
  }
  // The call returns when the node has answered, or after five seconds at the latest. It also
  // takes the content: a second wait on the same id gets null.
  json wait(const std::string& request_id) {
    auto reply = get(
        "/api/rules-file-results/" + request_id + "?wait_ms=5000&network_id=" + network_, user_);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.value;
  }
  std::string node_;
};

TEST_F(NodeRelay, TheLongPollHoldsUntilTheNodeAnswersAndHandsTheContentOutOnce) {
  auto asked = call(user_, "read_node_file",
                    {{"node_id", node_}, {"network_id", network_}, {"path", "src/./main.ts"}});
  ASSERT_EQ(asked["ok"], true) << asked;
  // Before the node picks it up, a read without waiting says pending.
  auto early = call(user_, "get_rules_file_result",
                    {{"request_id", asked["request_id"]}, {"network_id", network_}});
  // This read has to follow the request closely, before the simulated node's short delay is over.
  // Slow steps added in between could turn "pending" into "done".
  EXPECT_EQ(early["status"], "pending");
  auto done = wait(asked["request_id"]);
  EXPECT_EQ(done["status"], "done");
  // A file result is a JSON document inside a text field, so it is parsed a second time. The rules
  // file's content, in contrast, is the plain text itself.
  auto file = json::parse(done["content"].get<std::string>());
  // The request said "src/./main.ts", and the answer gives the path in its cleaned form.
  EXPECT_EQ(file["path"], "src/main.ts");
  EXPECT_EQ(file["content"], "let x = 1;\n");
  auto again = wait(asked["request_id"]);
  EXPECT_TRUE(again["content"].is_null());
  EXPECT_EQ(again["content_purged"], true);
}

TEST_F(NodeRelay, ListingsRulesLogsAndSkillsComeFromTheArrangedDisk) {
  // The node may be named by alias in place of its id, and an empty path means its top folder.
  auto listed =
      wait(call(user_, "list_node_files",
                {{"alias", "worker"}, {"network_id", network_}, {"path", ""}})["request_id"]);
  auto listing = json::parse(listed["content"].get<std::string>());
  ASSERT_EQ(listing["entries"].size(), 2u) << listing;
  EXPECT_EQ(listing["entries"][0]["name"], "README.md");
  // No folder was arranged by itself: "src" follows from the file src/main.ts, and appears as one
  // entry however deep the file lies.
  EXPECT_EQ(listing["entries"][1], (json{{"name", "src"}, {"type", "dir"}, {"mtime", 1767225600}}));

  // Each request in this test is waited for before the next is sent, as a pending one would have
  // the next refused.
  auto written = wait(
      call(user_, "write_node_rules_file",
           {{"node_id", node_}, {"network_id", network_}, {"content", "# New\n"}})["request_id"]);
  EXPECT_EQ(written["op"], "write");
  EXPECT_EQ(written["status"], "done");
  auto read = wait(call(user_, "read_node_rules_file",
                        {{"node_id", node_}, {"network_id", network_}})["request_id"]);
  // The read returns what was just written and not the rules from SetUp, so a write changes the
  // simulated disk.
  EXPECT_EQ(read["content"], "# New\n");
  EXPECT_EQ(read["file_name"], "AGENTS.md");

  auto tail =
      wait(call(user_, "tail_node_logs",
                {{"node_id", node_}, {"network_id", network_}, {"since_ts", 100}})["request_id"]);
  auto logs = json::parse(tail["content"].get<std::string>());
  // The lower bound is exclusive: with since_ts 100 the line at 100 is left out and the one at 200
  // remains.
  ASSERT_EQ(logs["lines"].size(), 1u);
  EXPECT_EQ(logs["lines"][0]["text"], "disk full");
  EXPECT_EQ(logs["matched"], 1);

  auto skills = wait(call(user_, "list_node_skills",
                          {{"node_id", node_}, {"network_id", network_}})["request_id"]);
  auto listed_skills = json::parse(skills["content"].get<std::string>());
  ASSERT_EQ(listed_skills["skills"].size(), 1u) << listed_skills;
  EXPECT_EQ(listed_skills["skills"][0]["name"], "release");
}

TEST_F(NodeRelay, RefusesASecondRequestWhileOneIsPendingAndOtherPeoplesNodes) {
  auto first = call(user_, "read_node_rules_file", {{"node_id", node_}, {"network_id", network_}});
  // A different tool is used on purpose. The limit is on the node and not on the tool, and the
  // refusal names the request that is in the way.
  auto second = call(user_, "read_node_file",
                     {{"node_id", node_}, {"network_id", network_}, {"path", "README.md"}});
  EXPECT_EQ(second, (json{{"ok", false},
                          {"error", "request_in_flight"},
                          {"existing_request_id", first["request_id"]}}));

  EXPECT_EQ(call(other_user_, "read_node_rules_file",
                 {{"node_id", node_}, {"network_id", network_}})["error"],
            "access_denied");
  // With another network named, the refusal changes from a missing right to the node not belonging
  // there, so the two causes can be told apart.
  EXPECT_EQ(call(other_user_, "read_node_rules_file",
                 {{"node_id", node_}, {"network_id", other_network_}})["error"],
            "cross_network_node");
  // With wait_ms at 0 the route answers at once. A stranger is told that the request is not found,
  // which does not reveal that it exists.
  auto foreign =
      get("/api/rules-file-results/" + first["request_id"].get<std::string>() + "?wait_ms=0",
          other_user_);
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(foreign.value["error"], "request_not_found");
}

TEST_F(NodeRelay, AFileTheNodeDoesNotHaveOrAPathOutOfItsFolderFails) {
  for (const char* path : {"missing.txt", "../etc/passwd"}) {
    // Both paths are accepted as requests, and the failure comes with the result. That is why the
    // code waits first and then looks at the status.
    auto result =
        wait(call(user_, "read_node_file",
                  {{"node_id", node_}, {"network_id", network_}, {"path", path}})["request_id"]);
    EXPECT_EQ(result["status"], "failed") << path;
    EXPECT_TRUE(result["content"].is_null()) << path;
  }
}

TEST_F(NodeRelay, ATestCanMakeTheNodeRefuseAToolOrEverythingAndTheLongPollGoMissing) {
  // These arguments hold just the node and the network, so the rules file reads below use them
  // too.
  const json logs{{"node_id", node_}, {"network_id", network_}};
  auto set = [&](const json& body) {
    auto reply = post("/api/standin/relay-refusals", user_, body);
    EXPECT_EQ(reply.status, 200) << reply.body;
  };
  set({{"node_id", node_}, {"tool", "tail_node_logs"}, {"error", "logs_permission_denied"}});
  // The refusal is the direct answer to the call and carries no request id, so there is nothing to
  // wait for afterwards.
  EXPECT_EQ(call(user_, "tail_node_logs", logs),
            (json{{"ok", false}, {"error", "logs_permission_denied"}}));
  // Other tools of the node still reach it.
  auto rules = call(user_, "read_node_rules_file", logs);
  EXPECT_EQ(rules["ok"], true) << rules;
  // The result is fetched so that this request is no longer in flight when later calls reach the
  // node.
  wait(rules["request_id"]);
  // A refusal of every tool gives way to a tool's own.
  set({{"node_id", node_}, {"error", "cross_network_node"}});
  // A refusal set without a tool applies to the node's tools in general, while the log tool keeps
  // the code set for it alone.
  EXPECT_EQ(call(user_, "read_node_rules_file", logs)["error"], "cross_network_node");
  EXPECT_EQ(call(user_, "tail_node_logs", logs)["error"], "logs_permission_denied");
  set({{"node_id", node_}, {"tool", "tail_node_logs"}, {"error", nullptr}});
  set({{"node_id", node_}, {"error", nullptr}});
  auto again = call(user_, "tail_node_logs", logs);
  EXPECT_EQ(again["ok"], true) << again;

  const std::string poll = "/api/rules-file-results/" + again["request_id"].get<std::string>() +
                           "?wait_ms=0";
  for (int status : {404, 405, 501}) {
    set({{"long_poll_status", status}});
    auto missing = get(poll, user_);
    EXPECT_EQ(missing.status, status);
    // A missing route and an unknown request can both answer 404, so the error text must differ
    // for a client to tell them apart.
    EXPECT_NE(missing.value["error"], "request_not_found") << status;
  }
  set({{"long_poll_status", nullptr}});
  // The request was made before the route went missing. Its result is still there once the route
  // works again.
  EXPECT_EQ(wait(again["request_id"])["status"], "done");

  // Bad values, and another person's node, are refused.
  EXPECT_EQ(post("/api/standin/relay-refusals", user_, json{{"long_poll_status", 500}}).status,
            400);
  // An empty error text is refused, while null is the value that clears a refusal.
  EXPECT_EQ(
      post("/api/standin/relay-refusals", user_, json{{"node_id", node_}, {"error", ""}}).status,
      400);
  EXPECT_EQ(post("/api/standin/relay-refusals", other_user_,
                 json{{"node_id", node_}, {"error", "logs_permission_denied"}})
                .status,
            404);
  // The attempt by the other person must have left no refusal on the node.
  EXPECT_EQ(call(user_, "read_node_rules_file", logs)["ok"], true);
}

TEST_F(NodeRelay, ATestCanHaveANodesAnswersPurgedBeforeTheyAreRead) {
  const json rules{{"node_id", node_}, {"network_id", network_}};
  auto set = [&](bool purge) {
    auto reply =
        post("/api/standin/relay-refusals", user_, json{{"node_id", node_}, {"purge", purge}});
    EXPECT_EQ(reply.status, 200) << reply.body;
  };
  set(true);
  // This is the first read of the result, yet its content is already gone, while the status still
  // says "done".
  auto gone = wait(call(user_, "read_node_rules_file", rules)["request_id"]);
  EXPECT_EQ(gone["status"], "done");
  EXPECT_EQ(gone["content_purged"], true);
  EXPECT_TRUE(gone["content"].is_null());
  set(false);
  // A new request is made after the switch is turned off, and the content comes through again. The
  // text "yes" below is refused because the switch takes a boolean.
  auto back = wait(call(user_, "read_node_rules_file", rules)["request_id"]);
  EXPECT_EQ(back["content"], "# Rules\n");
  EXPECT_EQ(
      post("/api/standin/relay-refusals", user_, json{{"node_id", node_}, {"purge", "yes"}}).status,
      400);
}

TEST_F(NodeRelay, AHeldNodeLeavesItsRequestInFlightUntilLetGo) {
  const json rules{{"node_id", node_}, {"network_id", network_}};
  auto hold = [&](bool on) {
    auto reply = post("/api/standin/relay-refusals", user_, json{{"node_id", node_}, {"hold", on}});
    EXPECT_EQ(reply.status, 200) << reply.body;
  };
  // The hold is set before the request is made, so the node cannot answer it in the meantime.
  hold(true);
  auto first = call(user_, "read_node_rules_file", rules);
  ASSERT_EQ(first["ok"], true) << first;
  // Long after the usual pick-up, the node still has the first one.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  auto second = call(user_, "write_node_rules_file",
                     {{"node_id", node_}, {"network_id", network_}, {"content", "# New\n"}});
  EXPECT_EQ(second["ok"], false);
  EXPECT_EQ(second["existing_request_id"], first["request_id"]);
  EXPECT_EQ(call(user_, "get_rules_file_result",
                 {{"request_id", first["request_id"]}, {"network_id", network_}})["status"],
            "pending");
  hold(false);
  // Letting go finishes the same request without a new call. The content is still the old rules
  // text, so the refused write did not reach the disk.
  EXPECT_EQ(wait(first["request_id"])["content"], "# Rules\n");
  // The switch takes true or false; the number 1 is not accepted in their place.
  EXPECT_EQ(
      post("/api/standin/relay-refusals", user_, json{{"node_id", node_}, {"hold", 1}}).status,
      400);
}

}  // namespace
}  // namespace tessiva

// The realtime voice endpoint as a call reads it: an event stream whose
// dispatch is sent once per request id, nothing sent to an agent that moved,
// and the plain refusals the call falls back on.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

class VoiceRealtime : public Routes {
 protected:
  // Creates the writer node in network_ and keeps its id as the default target for ask(), then
  // switches voice_realtime_v1 on. With that switch off the endpoint answers 404, as the last test
  // shows.
  void SetUp() override {
    Routes::SetUp();
    node_ =
        post("/api/auth/node-token", user_, json{{"network_id", network_}, {"node_name", "writer"}})
            .value["node_id"];
    post("/api/standin/voice", user_, json{{"network_id", network_}, {"voice_realtime_v1", true}});
  }
  // An empty node stands for node_. An empty request_id leaves client_request_id out of the body
  // altogether, so it is never sent as a blank string.
  Reply ask(const std::string& text, const std::string& request_id, const std::string& node = "") {
    json body{{"network_id", network_},
              {"alias", "writer"},
              {"node_id", node.empty() ? node_ : node},
              {"text", text}};
    if (!request_id.empty()) body["client_request_id"] = request_id;
    return post("/api/voice/realtime", user_, body);
  }
  // Collects the event names in stream order. The marker "event: " is 7 characters long, so for
  // "event: done" at position 0 the newline is at 11 and the name is the 11 - 0 - 7 = 4 characters
  // from position 7.
  static std::vector<std::string> events(const std::string& stream) {
    std::vector<std::string> names;
    for (size_t at = stream.find("event: "); at != std::string::npos;
         at = stream.find("event: ", at + 1)) {
      names.push_back(stream.substr(at + 7, stream.find('\n', at) - at - 7));
    }
    return names;
  }
  std::string node_;
};

TEST_F(VoiceRealtime, DispatchesOncePerRequestIdAndAnswersQuestionsInWords) {
  Reply first = ask("整理本周的周报", "dreq_one");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(events(first.body),
            (std::vector<std::string>{"sentence", "task_dispatched", "sentence", "done"}));
  EXPECT_NE(first.body.find("\"idempotent_replay\":false"), std::string::npos);
  // Text and request id both repeat the first call. The reply must be marked as a replay, and the
  // task list read next must still hold a single task for writer.
  Reply again = ask("整理本周的周报", "dreq_one");
  EXPECT_NE(again.body.find("\"idempotent_replay\":true"), std::string::npos) << again.body;
  Reply tasks = get("/api/tasks?network_id=" + network_ + "&to_name=writer", user_);
  ASSERT_EQ(tasks.status, 200) << tasks.body;
  EXPECT_EQ(tasks.value["tasks"].size(), 1u) << "a replayed request sends nothing new";

  // A fresh request id keeps this from being answered as a replay. The stream has no
  // task_dispatched event, and the body reports dispatched as false.
  Reply question = ask("现在几点了？", "dreq_two");
  EXPECT_EQ(events(question.body), (std::vector<std::string>{"sentence", "sentence", "done"}));
  EXPECT_NE(question.body.find("\"dispatched\":false"), std::string::npos);
}

TEST_F(VoiceRealtime, AnAgentThatMovedIsNotSentTo) {
  // The alias is still writer, but the node id is not the one registered in SetUp. The stream ends
  // after dispatch_blocked, and the task list confirms that nothing was queued.
  Reply moved = ask("整理周报", "dreq_three", "node_elsewhere");
  EXPECT_EQ(events(moved.body), (std::vector<std::string>{"dispatch_blocked", "done"}));
  Reply tasks = get("/api/tasks?network_id=" + network_ + "&to_name=writer", user_);
  EXPECT_EQ(tasks.value["tasks"].size(), 0u);
}

TEST_F(VoiceRealtime, ItsTaskIsControlledByTheRunningTurn) {
  Reply sent = ask("整理周报", "dreq_four");
  // The searched text, with its quotes and colon, is 11 characters long, so the id starts at at +
  // 11 and runs to the next quote. An id of abc would end at at + 14, giving a length of 3.
  auto at = sent.body.find("\"task_id\":\"");
  ASSERT_NE(at, std::string::npos) << sent.body;
  std::string task = sent.body.substr(at + 11, sent.body.find('"', at + 11) - at - 11);
  // The task is put into the running state with a known thread and turn, because the control
  // requests below must name both.
  Reply moved = post("/api/standin/tasks/" + task, user_,
                     json{{"status", "running"}, {"thread_id", "th1"}, {"turn_id", "tu1"}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  // Only the turn varies between calls, so the different results for tu1 and tu0 come from the
  // turn id alone.
  auto control = [&](const std::string& turn) {
    return post("/api/voice/control", user_,
                json{{"network_id", network_},
                     {"task_id", task},
                     {"thread_id", "th1"},
                     {"turn_id", turn},
                     {"operation", "interrupt"}});
  };
  Reply applied = control("tu1");
  EXPECT_EQ(applied.status, 200) << applied.body;
  EXPECT_EQ(applied.value["result"], "applied");
  EXPECT_EQ(control("tu0").value["result"], "changed") << "a turn that is no longer running";
}

TEST_F(VoiceRealtime, RefusalsTheCallFallsBackOn) {
  EXPECT_EQ(ask("  ", "").status, 400);
  EXPECT_EQ(ask("整理周报", "bad id with blanks").status, 400);
  // The switch goes off only after the two 400 checks, and stays off for the rest of the test. The
  // other account still gets 403 and not 404, so the access refusal takes precedence over the
  // missing feature.
  post("/api/standin/voice", user_, json{{"network_id", network_}, {"voice_realtime_v1", false}});
  EXPECT_EQ(ask("整理周报", "").status, 404);
  EXPECT_EQ(
      post("/api/voice/realtime", other_user_,
           json{{"network_id", network_}, {"alias", "writer"}, {"node_id", node_}, {"text", "x"}})
          .status,
      403);
}

}  // namespace
}  // namespace tessiva

// The production feed's events: JSON by default, a server-sent stream when
// seeded so, with more than a client reads when asked to, and, held open,
// whatever is pushed until the test drops it.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;
using testing::StreamReader;

// seed() stores a feed for the department, control() steers its stream, and path() is the address
// a client reads. A test has to seed first, because control() on a feed that was never seeded
// answers 404.
class StudioFeed : public Routes {
 protected:
  // update() replaces whole top-level keys: passing stream adds it beside the default event e1,
  // while passing events would replace that event.
  Reply seed(json extra = json::object()) {
    json body{
        {"network_id", network_},
        {"department_id", "mes"},
        {"snapshot", json::object()},
        {"events", {{"events", {{{"id", "e1"}, {"type", "handoff"}, {"text", "首件送检"}}}}}}};
    body.update(extra);
    return post("/api/standin/studio", user_, body);
  }
  Reply control(json stream_control) {
    return post("/api/standin/studio", user_,
                json{{"network_id", network_},
                     {"department_id", "mes"},
                     {"stream_control", std::move(stream_control)}});
  }
  std::string path() {
    return "/api/studio/mes/events?network_id=" + network_ + "&department_id=mes";
  }
};

std::string content_type(const Reply& r) {
  auto it = r.headers.find("Content-Type");
  return it == r.headers.end() ? "" : it->second;
}

TEST_F(StudioFeed, AnswersJsonUnlessSeededAsAStream) {
  ASSERT_EQ(seed().status, 200);
  Reply plain = get(path(), user_);
  ASSERT_EQ(plain.status, 200) << plain.body;
  EXPECT_EQ(plain.value["events"][0]["id"], "e1");

  ASSERT_EQ(seed({{"stream", json::object()}}).status, 200);
  Reply stream = get(path(), user_);
  ASSERT_EQ(stream.status, 200);
  // rfind(text, 0) == 0 tests for a prefix, so a charset after the media type does not matter.
  EXPECT_EQ(content_type(stream).rfind("text/event-stream", 0), 0u) << content_type(stream);
  EXPECT_EQ(stream.body.rfind(": ping\n\nevent: ping\n", 0), 0u) << stream.body;
  EXPECT_NE(stream.body.find(R"(data: {"id":"e1")"), std::string::npos) << stream.body;
  EXPECT_EQ(stream.body.find("after-cap"), std::string::npos);
  // Someone else's network is not read.
  EXPECT_EQ(get(path(), other_user_).status, 403);
}

TEST_F(StudioFeed, AnOversizeStreamSendsPastTheClientsBoundAndOneEventAfterIt) {
  ASSERT_EQ(seed({{"stream", {{"oversize", true}}}}).status, 200);
  Reply stream = get(path(), user_);
  ASSERT_EQ(stream.status, 200);
  // Both bounds are needed: a client that stops reading at 600000 bytes never reaches the
  // after-cap event, so seeing that event would prove the client read too far.
  EXPECT_GT(stream.body.size(), 600000u);
  std::size_t late = stream.body.find(R"("id":"after-cap")");
  ASSERT_NE(late, std::string::npos);
  EXPECT_GT(late, 600000u);
}

TEST_F(StudioFeed, AHeldStreamSendsWhatIsPushedUntilDropped) {
  ASSERT_EQ(seed({{"stream", {{"hold", true}}}}).status, 200);
  // Pushed before the stream opens: never sent to it.
  ASSERT_EQ(control({{"push", {{{"id", "early"}}}}}).status, 200);
  StreamReader reader(hub_->port(), path(), user_);
  // Seeing e1 proves that the stream is open. A push sent before that could be lost just as the
  // early one is.
  ASSERT_TRUE(reader.wait_for(R"("id":"e1")"));
  ASSERT_EQ(control({{"push", {{{"id", "e2"}, {"type", "merge"}}}}}).status, 200);
  EXPECT_TRUE(reader.wait_for(R"("id":"e2")"));
  EXPECT_TRUE(reader.wait_for("event: heartbeat"));
  // Checked only after e2 and a heartbeat have arrived, by which time a stored early event would
  // have shown up.
  EXPECT_EQ(reader.body().find("early"), std::string::npos);
  // One call does two things: it ends the open stream, and it makes the next read of the feed
  // answer 503.
  ASSERT_EQ(control({{"drop", true}, {"status", 503}}).status, 200);
  EXPECT_TRUE(reader.wait_ended(5000));
  EXPECT_EQ(get(path(), user_).status, 503);
}

TEST_F(StudioFeed, StreamControlNeedsASeededFeed) {
  EXPECT_EQ(control({{"drop", true}}).status, 404);
}

}  // namespace
}  // namespace tessiva

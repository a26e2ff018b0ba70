// The administrators' voice page: owners write a feature at a time, members
// read it, and the Doubao key comes back only as its hint.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

class VoicePanel : public Routes {
 protected:
  // The fixture's own set-up runs first, since the post that creates the team network goes through
  // it.
  void SetUp() override {
    Routes::SetUp();
    // The extra level of braces makes members an array holding one object, [{"username": "bob"}].
    // With one level fewer, nlohmann would build a plain object.
    shared_ = post("/api/standin/networks", user_,
                   json{{"name", "team"}, {"members", {{{"username", "bob"}}}}})
                  .value["network_id"];
  }
  std::string path() { return "/api/voice/models?network_id=" + shared_; }
  // Reads the page as the owner and returns the first member whose role is not owner, which is bob
  // in this network. The result is empty when there is no such member.
  std::string member_id() {
    Reply page = get(path(), user_);
    for (const json& m : page.value["members"]) {
      if (m["role"] != "owner") return m["user_id"];
    }
    return "";
  }
  std::string shared_;
};

TEST_F(VoicePanel, OwnersSaveAFeatureMembersReadItAndTheKeyStaysOnTheHub) {
  std::string bob = member_id();
  ASSERT_FALSE(bob.empty());
  // Bob is listed twice on purpose: the saved reply must hold him once.
  json asr{{"feature", "asr"},          {"enabled", true},       {"source", "doubao-flash"},
           {"model", "bigmodel-flash"}, {"members", {bob, bob}}, {"doubao_key", "doubao-key-7731"}};
  // The refused write and the accepted one send the same body, so the 403 depends on who is asking
  // and not on the contents.
  EXPECT_EQ(put(path(), other_user_, asr).status, 403);
  Reply saved = put(path(), user_, asr);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.value["features"]["asr"]["members"], json::array({bob}));
  // The hint is an ellipsis and the last four characters, so doubao-key-7731 gives …7731.
  EXPECT_EQ(saved.value["doubao"]["key_hint"], "…7731");
  EXPECT_EQ(saved.body.find("doubao-key-7731"), std::string::npos);

  Reply read = get(path(), other_user_);
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(read.value["can_manage"], false);
  EXPECT_EQ(read.value["features"]["asr"]["enabled"], true);
  // Only asr was written, so realtime must still read as disabled in the same page.
  EXPECT_EQ(read.value["features"]["realtime"]["enabled"], false);
}

TEST_F(VoicePanel, RefusesWhatCannotServe) {
  std::string bob = member_id();
  // Returns just the body, because the checks below look for the error code as text and do not
  // compare statuses.
  auto save = [&](json body) { return put(path(), user_, body).body; };
  EXPECT_NE(save({{"feature", "asr"},
                  {"enabled", true},
                  {"source", "grok"},
                  {"model", "grok-voice-latest"}})
                .find("invalid_model"),
            std::string::npos)
      << "a realtime model for recognition";
  EXPECT_NE(save({{"feature", "tts"},
                  {"enabled", true},
                  {"source", "doubao-tts"},
                  {"model", "seed-tts-2.0"}})
                .find("voice_required"),
            std::string::npos);
  // The same source and model are accepted in the test above, where a key comes with them. Here
  // none is sent and this test has stored none.
  EXPECT_NE(save({{"feature", "asr"},
                  {"enabled", true},
                  {"source", "doubao-flash"},
                  {"model", "bigmodel-flash"}})
                .find("doubao_key_required"),
            std::string::npos);
  EXPECT_NE(save({{"feature", "asr"}, {"members", {"nobody"}}}).find("unknown_member"),
            std::string::npos);
  // This is the source and model refused at the top of the test. Under the realtime feature, with
  // a real member, they are accepted.
  EXPECT_EQ(put(path(), user_,
                json{{"feature", "realtime"},
                     {"enabled", true},
                     {"source", "grok"},
                     {"model", "grok-voice-latest"},
                     {"members", {bob}}})
                .status,
            200);
}

}  // namespace
}  // namespace tessiva

// The network's shared voice service as the desktop reads and writes it:
// administrators write, members read; the stored key never comes back in
// the configuration, only through the credentials route of an enabled,
// usable service.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

class Voice : public Routes {
 protected:
  // Makes a second network, owned by user_ with bob as a member. The tests use it for what a
  // member may do, and use network_ for what an outsider is refused.
  void SetUp() override {
    Routes::SetUp();
    shared_ = post("/api/standin/networks", user_,
                   json{{"name", "team"}, {"members", {{{"username", "bob"}}}}})
                  .value["network_id"];
  }
  Reply config(const std::string& token, const std::string& network) {
    return get("/api/voice/config?network_id=" + network, token);
  }
  Reply credentials(const std::string& token, const std::string& network) {
    return get("/api/voice/credentials?network_id=" + network, token);
  }
  std::string shared_;
};

TEST_F(Voice, AdministratorsWriteMembersReadAndTheKeyStaysOutOfTheSnapshot) {
  // Reading before anything is written is not an error: a member gets 200 with configured set to
  // false.
  Reply empty = config(other_user_, shared_);
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.value["configured"], false);
  EXPECT_EQ(empty.value["can_manage"], false);
  EXPECT_EQ(empty.value["voice_tasks_v1"], true);
  EXPECT_EQ(empty.value["speech"]["network_id"], shared_);

  json write{{"network_id", shared_},
             {"enabled", true},
             {"auth_mode", "api-key"},
             {"access_token", "hub-voice-key-4821"}};
  // The same body is refused for the member and then accepted from the owner, so the 403 is about
  // the caller.
  EXPECT_EQ(put("/api/voice/config", other_user_, write).status, 403);
  Reply saved = put("/api/voice/config", user_, write);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.value["enabled"], true);
  EXPECT_EQ(saved.value["key_hint"], "…4821");
  EXPECT_EQ(saved.body.find("hub-voice-key-4821"), std::string::npos);

  // A write without the key keeps it and moves the time on.
  Reply again = put("/api/voice/config", user_,
                    json{{"network_id", shared_}, {"enabled", false}, {"auth_mode", "api-key"}});
  ASSERT_EQ(again.status, 200) << again.body;
  // The comparison is strict, so two writes that land in the same tick of the clock must still get
  // different times.
  EXPECT_GT(again.value["updated_at"].get<int64_t>(), saved.value["updated_at"].get<int64_t>());
  EXPECT_EQ(again.value["key_hint"], "…4821");
  // The key is still stored, as the hint shows, but the last write disabled the service, so its
  // credentials are withheld even from a member.
  EXPECT_EQ(credentials(other_user_, shared_).status, 409);

  // Enables the service again without sending a key. The credentials read next must return the key
  // from the first write, which shows that it survived both writes that left it out.
  put("/api/voice/config", user_, json{{"network_id", shared_}, {"enabled", true}});
  Reply handed = credentials(other_user_, shared_);
  ASSERT_EQ(handed.status, 200) << handed.body;
  EXPECT_EQ(handed.value["credentials"]["access_token"], "hub-voice-key-4821");
}

TEST_F(Voice, RefusalsTheClientTellsApart) {
  EXPECT_EQ(config(other_user_, network_).status, 403) << "another user's network";
  // The endpoint has user information in front of its host. The check after this one expects no
  // stored key, so it also relies on this refused write having saved nothing.
  Reply bad =
      put("/api/voice/config", user_,
          json{{"network_id", shared_}, {"access_token", "k"}, {"endpoint", "https://u:p@h/x"}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(put("/api/voice/config", user_, json{{"network_id", shared_}}).status, 400)
      << "no key stored and none sent";

  // With the vault not ready, a write that includes a key gets 409 and not 400.
  post("/api/standin/voice", user_, json{{"network_id", shared_}, {"vault_ready", false}});
  EXPECT_EQ(
      put("/api/voice/config", user_, json{{"network_id", shared_}, {"access_token", "k"}}).status,
      409);
  // Restores the vault and stores a key, which leaves can_use as the reason for the refusal. The
  // credentials route then gives 403, while the configuration can still be read and reports
  // can_use as false.
  post("/api/standin/voice", user_,
       json{{"network_id", shared_},
            {"vault_ready", true},
            {"can_use", false},
            {"config", {{"access_token", "k-1234"}}}});
  EXPECT_EQ(credentials(other_user_, shared_).status, 403);
  EXPECT_EQ(config(other_user_, shared_).value["can_use"], false);
}

TEST_F(Voice, SpeechModelsAnswerOnlyTheGrantedChannelAndRevision) {
  // One grant serves both asr and tts, so r3 is the revision that requests on either channel must
  // send. The grok channel is arranged as unavailable.
  json grant{{"available", true},
             {"revision", "r3"},
             {"model", "m"},
             {"label", "Hub"},
             {"host", "speech.test"}};
  post("/api/standin/voice", user_,
       json{{"network_id", shared_},
            {"transcript", "打开日志"},
            {"speech",
             {{"network_id", shared_},
              {"asr", grant},
              {"tts", grant},
              {"grok", {{"available", false}}}}}});
  const std::string path = "/api/voice/models?network_id=" + shared_;

  Reply heard =
      post(path, other_user_, json{{"channel", "asr"}, {"revision", "r3"}, {"audio", "UklGRg=="}});
  ASSERT_EQ(heard.status, 200) << heard.body;
  // The text is the transcript arranged above, so this checks how the reply is passed on and not
  // any recognition of the audio.
  EXPECT_EQ(heard.value["text"], "打开日志");
  EXPECT_EQ(heard.value["revision"], "r3");
  EXPECT_EQ(heard.value["network_id"], shared_);

  Reply spoken =
      post(path, other_user_, json{{"channel", "tts"}, {"revision", "r3"}, {"text", "你好"}});
  ASSERT_EQ(spoken.status, 200) << spoken.body;
  EXPECT_EQ(spoken.value["mime"], "audio/mpeg");
  // An MPEG frame sync leads the audio.
  EXPECT_EQ(spoken.value["audio"].get<std::string>().substr(0, 4), "//uQ");

  // Only the revision differs from the successful tts request, so an outdated r2 is a conflict
  // (409) and not a refusal of access.
  EXPECT_EQ(post(path, other_user_, json{{"channel", "tts"}, {"revision", "r2"}, {"text", "你好"}})
                .status,
            409);
  // The revision is the current one, but the channel is not available, which gives 403.
  EXPECT_EQ(post(path, other_user_, json{{"channel", "grok"}, {"revision", "r3"}}).status, 403);
  EXPECT_EQ(post("/api/voice/models?network_id=" + network_, other_user_,
                 json{{"channel", "tts"}, {"revision", "r3"}, {"text", "x"}})
                .status,
            403)
      << "another user's network";
}

}  // namespace
}  // namespace tessiva

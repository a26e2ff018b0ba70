// The decision assistant: the owner installs and switches it on revision by
// revision, a stale write is refused, a credential is kept but never
// answered, and members ask the local engine for a node.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

// The tests start from a network that user_ owns and bob belongs to, with the assistant not yet
// installed.
class Decisions : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    shared_ = post("/api/standin/networks", user_,
                   json{{"name", "team"}, {"members", {{{"username", "bob"}}}}})
                  .value["network_id"];
  }
  std::string path() { return "/api/plugins/decisions?network_id=" + shared_; }
  // Every write goes out as user_, the owner, so a refusal of anyone else has to be tried with put
  // directly.
  Reply write(json body) { return put(path(), user_, body); }
  std::string shared_;
};

TEST_F(Decisions, TheOwnerInstallsAndSwitchesItOnRevisionByRevision) {
  Reply fresh = get(path(), user_);
  ASSERT_EQ(fresh.status, 200) << fresh.body;
  EXPECT_EQ(fresh.value["settings"]["installed"], false);
  // A null revision stands for "not installed", and the first install has to send that same null
  // back.
  EXPECT_TRUE(fresh.value["settings"]["revision"].is_null());
  EXPECT_EQ(get(path(), other_user_).status, 403);
  EXPECT_EQ(put(path(), other_user_, json{{"action", "install"}, {"revision", nullptr}}).status,
            403);

  Reply installed = write({{"action", "install"}, {"revision", nullptr}});
  ASSERT_EQ(installed.status, 200) << installed.body;
  EXPECT_EQ(installed.value["settings"]["revision"], "1");
  EXPECT_EQ(installed.value["settings"]["enabled"], false);
  // The install has moved the revision to "1", so null is now stale. The refused write changes
  // nothing, which is why the next toggle still passes with "1".
  Reply stale = write({{"action", "toggle"}, {"enabled", true}, {"revision", nullptr}});
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.value["error"], "plugin_changed");
  ASSERT_EQ(write({{"action", "toggle"}, {"enabled", true}, {"revision", "1"}}).status, 200);
  // With a scene in the body the toggle switches that one feature. The whole features object is
  // compared, so a scene switched on by mistake would show.
  Reply scene =
      write({{"action", "toggle"}, {"enabled", true}, {"scene", "assignment"}, {"revision", "2"}});
  ASSERT_EQ(scene.status, 200) << scene.body;
  EXPECT_EQ(scene.value["settings"]["features"],
            json({{"assignment", true}, {"group", false}, {"skill", false}, {"review", false}}));

  // A refused configure uses up no revision: the same "3" is valid again in the next write.
  EXPECT_EQ(write({{"action", "configure"}, {"engine", "jev"}, {"revision", "3"}}).value["error"],
            "missing_credential");
  Reply configured = write(
      {{"action", "configure"}, {"engine", "jev"}, {"credential", "ts-key-42"}, {"revision", "3"}});
  ASSERT_EQ(configured.status, 200) << configured.body;
  EXPECT_EQ(configured.value["settings"]["configured"]["jev"], true);
  // The raw body is searched rather than one field, so the credential would be found wherever the
  // answer carried it.
  EXPECT_EQ(configured.body.find("ts-key-42"), std::string::npos);

  Reply gone = write({{"action", "uninstall"}, {"revision", "4"}});
  ASSERT_EQ(gone.status, 200) << gone.body;
  EXPECT_EQ(gone.value["settings"]["installed"], false);
  Reply again = write({{"action", "install"}, {"revision", nullptr}});
  // The count runs on through the uninstall: install 1, toggle 2, scene 3, configure 4, uninstall
  // 5, install 6.
  EXPECT_EQ(again.value["settings"]["revision"], "6") << "an old revision never returns";
  // The uninstall dropped the credential too, so a new install starts without one.
  EXPECT_EQ(again.value["settings"]["configured"]["jev"], false);
}

TEST_F(Decisions, MembersAskTheLocalEngineForTheNodeWhoseNameFitsTheText) {
  // Two nodes give the engine a real choice, and both are in the count expected below.
  for (const char* name : {"web-builder", "engine"}) {
    post("/api/auth/node-token", user_, json{{"network_id", shared_}, {"node_name", name}});
  }
  // These three writes bring the revision to "3" with the assignment scene on, which is what the
  // question quotes. Their replies are not checked here, so a failure shows up at the first status
  // check.
  write({{"action", "install"}, {"revision", nullptr}});
  write({{"action", "toggle"}, {"enabled", true}, {"revision", "1"}});
  write({{"action", "toggle"}, {"enabled", true}, {"scene", "assignment"}, {"revision", "2"}});
  json ask{{"scene", "assignment"},
           {"text", "Web login page"},
           {"revision", "3"},
           {"confirm_engine", "local"}};
  Reply advice = post(path(), other_user_, ask);
  ASSERT_EQ(advice.status, 200) << advice.body;
  // "Web" in the text fits "web-builder" despite the capital letter, while "engine" does not occur
  // in the text.
  EXPECT_EQ(advice.value["candidate"]["label"], "web-builder");
  EXPECT_EQ(advice.value["count"], 2);
  EXPECT_EQ(advice.value["revision"], "3");

  ask["scene"] = "review";
  // The revision is still the current "3", so only the scene can cause this refusal. The scene is
  // then put back so that the next question is wrong in its revision alone.
  EXPECT_EQ(post(path(), other_user_, ask).value["error"], "plugin_changed") << "a scene off";
  ask["scene"] = "assignment";
  ask["revision"] = "2";
  EXPECT_EQ(post(path(), other_user_, ask).value["error"], "plugin_changed") << "a stale one";
}

}  // namespace
}  // namespace tessiva

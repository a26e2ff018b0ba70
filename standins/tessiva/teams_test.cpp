// The agents' team tree as owners, admins and other members change it.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

// Adds a third account and two roles to the base fixture, so a test can act as the network's owner
// (user_), a member (other_user_) and a viewer (carol_). The helpers build on Routes: teams()
// gives the path, and create, patch and del send the request with the caller's token.
class Teams : public Routes {
 protected:
  // Routes::SetUp has to run first: it starts the hub and fills user_ and network_, which the
  // requests below use.
  void SetUp() override {
    Routes::SetUp();
    // bob is a plain member of alice's network, carol a viewer.
    auto carol =
        post("/api/auth/register", "", json{{"username", "carol"}, {"password", "carol-password"}});
    carol_ = carol.value["token"];
    auto shared = post("/api/standin/networks", user_,
                       json{{"network_id", network_},
                            {"members",
                             {{{"username", "bob"}, {"role", "member"}},
                              {{"username", "carol"}, {"role", "viewer"}}}}});
    ASSERT_EQ(shared.status, 200) << shared.body;
  }
  std::string teams(const std::string& rest = "") {
    return "/api/networks/" + network_ + "/agent-teams" + rest;
  }
  // Returns the new team's id, or an empty string when the reply isn't 200. The status is checked
  // with EXPECT, so a mismatch is reported and the test goes on. A null parent makes a top-level
  // team.
  std::string create(const std::string& token, const std::string& name, const json& parent,
                     int status = 200) {
    auto reply = post(teams(), token, json{{"name", name}, {"parent_id", parent}});
    EXPECT_EQ(reply.status, status) << name << " " << reply.body;
    return reply.status == 200 ? reply.value["team"]["id"].get<std::string>() : "";
  }
  Reply patch(const std::string& path, const std::string& token, const json& body) {
    return send("PATCH", path, bearer(token), body.dump());
  }
  Reply del(const std::string& path, const std::string& token) {
    return send("DELETE", path, bearer(token));
  }
  std::string carol_;
};

TEST_F(Teams, OwnersChangeTheirSubtreeAndAdminsEverything) {
  std::string top = create(user_, "研发", nullptr);
  std::string bobs = create(other_user_, "bob 的组", nullptr);
  std::string sub = create(other_user_, "子组", bobs);
  // Here the parent belongs to alice, so bob's member role isn't enough. The viewer below is
  // refused even at the top level.
  create(other_user_, "越权", top, 403);
  create(carol_, "只读", nullptr, 403);
  create(user_, "研发", nullptr, 409);
  create(user_, "", nullptr, 400);
  create(user_, std::string(41, 'x'), nullptr, 400);
  // Each of these characters takes three bytes in UTF-8, so the name is 40 characters but 120
  // bytes. It is accepted while 41 plain letters are not, which shows that the limit counts
  // characters.
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "组";
  create(user_, forty, nullptr);
  create(user_, "x", "t-missing", 404);

  // bob may move his own sub-team within his tree but not under alice's team.
  EXPECT_EQ(patch(teams("/" + sub), other_user_, json{{"parent_id", top}}).status, 403);
  // sub already lies under bobs, so taking it as parent would close a loop. bob owns both teams,
  // so the refusal is about the shape of the tree.
  EXPECT_EQ(patch(teams("/" + bobs), other_user_, json{{"parent_id", sub}}).value["error"],
            "team_cycle");
  // From here the chain is top, bobs, sub. bob still renames sub inside his own tree but can't
  // touch top above it.
  EXPECT_EQ(patch(teams("/" + bobs), user_, json{{"parent_id", top}}).status, 200);
  EXPECT_EQ(patch(teams("/" + sub), other_user_, json{{"name", "改名"}}).status, 200);
  EXPECT_EQ(patch(teams("/" + top), other_user_, json{{"name", "夺权"}}).status, 403);
  // alice may edit top, as the earlier replies show, so these two errors come from the values she
  // sends.
  EXPECT_EQ(patch(teams("/" + top), user_, json{{"owner_user_id", "u-nobody"}}).value["error"],
            "owner_not_member");
  EXPECT_EQ(patch(teams("/" + top), user_, json{{"lead", "n-nowhere"}}).value["error"],
            "lead_not_in_network");

  auto listed = get(teams(), carol_);
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(listed.value["network_id"], network_);
  // The four are top, bobs, sub and the forty-character name; none of the refused creates left a
  // team behind.
  ASSERT_EQ(listed.value["teams"].size(), 4u);

  // A team with sub-teams stays until they are gone.
  EXPECT_EQ(del(teams("/" + bobs), user_).value["error"], "team_has_children");
  EXPECT_EQ(del(teams("/" + sub), carol_).status, 403);
  // Deletion goes from the leaf upwards: bobs can be removed only once sub is gone. Deleting it
  // again gives 404, and top and the forty-character team remain.
  EXPECT_EQ(del(teams("/" + sub), other_user_).status, 200);
  EXPECT_EQ(del(teams("/" + bobs), other_user_).status, 200);
  EXPECT_EQ(del(teams("/" + bobs), user_).status, 404);
  EXPECT_EQ(get(teams(), other_user_).value["teams"].size(), 2u);
}

TEST_F(Teams, TenLevelsAtMost) {
  // Starts as null for the first level, then holds the id of the team just created, so each pass
  // hangs one level deeper.
  json parent = nullptr;
  for (int level = 1; level <= 10; ++level)
    parent = create(user_, "L" + std::to_string(level), parent);
  create(user_, "L11", parent, 400);
}

TEST_F(Teams, AnAgentMovesOnlyToATeamOfItsNetwork) {
  std::string top = create(user_, "研发", nullptr);
  auto path = "/api/networks/" + network_ + "/nodes/n-unknown/agent-team";
  EXPECT_EQ(put(path, user_, json{{"team_id", top}}).value["error"], "node_not_found");
  EXPECT_EQ(put(path, user_, json::object()).status, 400);
  // An empty token sends no Authorization header, hence 401. The next request is signed in but
  // asks for bob's personal network, hence 403.
  EXPECT_EQ(get("/api/networks/" + network_ + "/agent-teams", "").status, 401);
  EXPECT_EQ(get("/api/networks/" + other_network_ + "/agent-teams", user_).status, 403);
}

}  // namespace
}  // namespace tessiva

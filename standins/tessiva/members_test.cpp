// Accounts and networks as people manage them: sign-in answers, who-am-I,
// avatars, members and their rules, member grants, agent groups and accounts
// an administrator creates.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

// Fixture for three people: alice (user_) owns "team", bob (other_user_) is a plain member of it,
// and carol has an account but no place in it. Each test gets a fresh instance, so it can change
// bob's role or remove him freely.
class Members : public Routes {
 protected:
  void SetUp() override {
    // The base has to run first, because the requests below already use user_, which is not set
    // here.
    Routes::SetUp();
    auto carol =
        post("/api/auth/register", "", json{{"username", "carol"}, {"password", "carol-password"}});
    carol_ = carol.value["token"];
    // alice owns "team"; bob is a member without the network's agents.
    auto shared = post(
        "/api/standin/networks", user_,
        json{{"name", "team"},
             {"members", {{{"username", "bob"}, {"role", "member"}, {"agent_access", "none"}}}}});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // team_ in its paths.
    ASSERT_EQ(shared.status, 200) << shared.body;
    team_ = shared.value["network_id"];
    // Ids are read back through who-am-I with each person's own token, because the member routes
    // address people by id and not by name.
    bob_id_ = get("/api/auth/me", other_user_).value["user_id"];
    alice_id_ = get("/api/auth/me", user_).value["user_id"];
  }
  Reply del(const std::string& path, const std::string& token) {
    return send("DELETE", path, bearer(token));
  }
  Reply patch(const std::string& path, const std::string& token, const json& body) {
    return send("PATCH", path, bearer(token), body.dump());
  }
  // Builds a path under the member list of "team". rest has to bring its own leading slash: "/u1"
  // gives ".../members/u1", and the default gives the list itself.
  std::string members(const std::string& rest = "") {
    return "/api/networks/" + team_ + "/members" + rest;
  }
  // carol_ is a bearer token, whereas bob_id_ and alice_id_ are user ids for use in paths; all are
  // plain strings, so the compiler will not catch a mix-up.
  std::string carol_, team_, bob_id_, alice_id_;
};

// Uses a second network, "crew", where bob is an admin from the start, so the roles in "team" play
// no part.
TEST_F(Members, AnAdminChangesOnlyMembersAndViewersAndOnlyTheOwnerTouchesAdmins) {
  auto crew = post("/api/standin/networks", user_,
                   json{{"name", "crew"},
                        {"members",
                         {{{"username", "bob"}, {"role", "admin"}},
                          {{"username", "carol"}, {"role", "member"}}}}});
  ASSERT_EQ(crew.status, 200) << crew.body;
  std::string path = "/api/networks/" + crew.value["network_id"].get<std::string>() + "/members/";
  std::string carol_id = get("/api/auth/me", carol_).value["user_id"];
  struct Case {
    const char* what;
    std::string token;
    std::string user_id;
    const char* role;
    int status;
  };
  // The order matters, since each accepted change is the starting point of the next case. Carol
  // goes member, viewer, admin, member; bob's two refused requests in between must leave her role
  // alone. The fourth case gives 403 because the owner has just made her an admin.
  const Case cases[] = {
      {"an admin makes a member a viewer", other_user_, carol_id, "viewer", 200},
      {"an admin makes a viewer an admin", other_user_, carol_id, "admin", 403},
      {"the owner makes carol an admin", user_, carol_id, "admin", 200},
      {"an admin turns another admin into a member", other_user_, carol_id, "member", 403},
      {"the owner turns her back into a member", user_, carol_id, "member", 200},
      {"the owner's own role", user_, alice_id_, "admin", 400},
  };
  for (const auto& c : cases) {
    auto reply = put(path + c.user_id, c.token, json{{"role", c.role}});
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
  }
}

// Very short, very long and plainly wrong passwords, and an unknown name, must give the same
// status and text, so the answer does not tell whether the account exists.
TEST_F(Members, AWrongPasswordIs401WhateverItsShape) {
  const json cases[] = {
      {{"username", "alice"}, {"password", "x"}},
      {{"username", "alice"}, {"password", std::string(2000, 'p')}},
      {{"username", "alice"}, {"password", "wrong-password"}},
      {{"username", "nobody here"}, {"password", "x"}},
  };
  for (const auto& body : cases) {
    auto reply = post("/api/auth/login", "", body);
    EXPECT_EQ(reply.status, 401) << body.dump();
    EXPECT_EQ(reply.value["error"], "invalid username or password");
  }
  // A missing password field is a malformed request and not a failed sign-in, hence 400 and not
  // 401.
  EXPECT_EQ(post("/api/auth/login", "", json{{"username", "alice"}}).status, 400);
}

// Covers more than Chinese: ASCII letters, digits and the underscore pass too. Spaces, CJK
// punctuation, emoji and broken UTF-8 are refused, and 64 letters fit where 65 do not.
TEST_F(Members, RegistersChineseNamesOnly) {
  struct Case {
    std::string name;
    int status;
  };
  // The two edge cases hold the ends of the accepted range: E4 B8 80 decodes to 0x4000 + 0xE00 + 0
  // = U+4E00. In the cut sequence, E4 announces three bytes but the closing quote follows after
  // two.
  const Case cases[] = {
      {"张三", 200},
      {"李四_2", 200},
      {"\xe4\xb8\x80", 200},      // U+4E00, the first ideograph
      {"\xe9\xbf\xbf", 200},      // U+9FFF, the last
      {"\xe3\x80\x82", 400},      // "。"
      {"\xf0\x9f\x98\x80", 400},  // an emoji
      {"\xe4\xb8", 400},          // a cut sequence
      {"a b", 400},
      {std::string(64, 'a'), 200},
      {std::string(65, 'a'), 400},
  };
  for (const auto& c : cases) {
    // Written by hand: the cut sequence is no valid JSON text for the library.
    auto reply = send("POST", "/api/auth/register", {},
                      R"({"username":")" + c.name + R"(","password":"password1"})");
    EXPECT_EQ(reply.status, c.status) << c.name;
  }
  // Signing in and reading the name back shows that it was stored unchanged, beyond the bare
  // status checked in the loop.
  auto login = post("/api/auth/login", "", json{{"username", "张三"}, {"password", "password1"}});
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(get("/api/auth/me", login.value["token"]).value["user"]["username"], "张三");
}

// Two kinds of role appear here: user.role belongs to the account on the Hub, while member_role
// belongs to one network. Bob is a "member" on the Hub and still the "owner" of his first network.
TEST_F(Members, WhoAmISaysRoleAccessAndAvatar) {
  auto alice = get("/api/auth/me", user_).value;
  EXPECT_EQ(alice["user"]["role"], "admin");
  EXPECT_EQ(get("/api/auth/me", other_user_).value["user"]["role"], "member");
  json bob_networks = get("/api/auth/me", other_user_).value["networks"];
  // The size is asserted before indexing: bob's own network comes first, then "team", which he was
  // added to later.
  ASSERT_EQ(bob_networks.size(), 2u);
  EXPECT_EQ(bob_networks[0]["agent_access"], "granted");
  EXPECT_EQ(bob_networks[0]["member_role"], "owner");
  // Compares the whole object, so an extra or missing field in the entry fails too. The
  // parentheses around the json keep the preprocessor from splitting the macro's arguments at the
  // commas inside the braces.
  EXPECT_EQ(bob_networks[1], (json{{"network_id", team_},
                                   {"name", "team"},
                                   {"agent_access", "none"},
                                   {"member_role", "member"},
                                   {"managed_department_ids", json::array()}}));
  auto listed = get("/api/networks", other_user_);
  ASSERT_EQ(listed.status, 200);
  ASSERT_EQ(listed.value["networks"].size(), 2u);
  // The network list and who-am-I have to describe the same membership identically.
  EXPECT_EQ(listed.value["networks"][1], bob_networks[1]);

  // This reads the copy fetched at the top of the test, so it shows the state before the avatar is
  // stored.
  EXPECT_TRUE(alice["user"]["avatar_url"].is_null());
  auto stored = put("/api/auth/me/avatar", user_, json{{"avatar_url", "/avatars/avatar-03.webp"}});
  EXPECT_EQ(
      stored.value,
      (json{{"ok", true}, {"user_id", alice_id_}, {"avatar_url", "/avatars/avatar-03.webp"}}));
  EXPECT_EQ(get("/api/auth/me", user_).value["user"]["avatar_url"], "/avatars/avatar-03.webp");
  EXPECT_EQ(put("/api/auth/me/avatar", user_, json{{"avatar_url", std::string(2049, 'a')}}).status,
            400);
  // Leaving the field out is an error, while an explicit null in the next request is the way to
  // clear the avatar.
  EXPECT_EQ(put("/api/auth/me/avatar", user_, json::object()).status, 400);
  EXPECT_EQ(put("/api/auth/me/avatar", user_, json{{"avatar_url", nullptr}}).value["avatar_url"],
            nullptr);
  EXPECT_TRUE(get("/api/auth/me", user_).value["user"]["avatar_url"].is_null());
}

// Runs one table against the shared network "team", with bob as the caller whose rights change on
// the way.
TEST_F(Members, OnlyOwnersAndAdminsChangeMembersAndNeverTheOwner) {
  struct Case {
    const char* what;
    std::string token;
    const char* method;
    std::string user_id;
    json body;
    int status;
    // When nullptr, just the status is compared.
    const char* error;
  };
  // The order matters: bob starts as a member, becomes an admin in the seventh case and a viewer
  // in the tenth. His attempt to remove the owner gives 400 because he is an admin by then. The
  // last case shows the order of checks: as a viewer changing his own role he gets "forbidden",
  // not the own-role message, so the right to manage members is tested first.
  const Case cases[] = {
      {"a member changing the owner",
       other_user_,
       "PUT",
       alice_id_,
       {{"role", "viewer"}},
       403,
       "forbidden"},
      {"not a member", carol_, "PUT", bob_id_, {{"role", "viewer"}}, 403, "forbidden"},
      {"an unknown role", user_, "PUT", bob_id_, {{"role", "owner"}}, 400, "invalid role"},
      {"an unknown member",
       user_,
       "PUT",
       "u-nobody",
       {{"role", "viewer"}},
       404,
       "member_not_found"},
      {"the owner", user_, "PUT", alice_id_, {{"role", "member"}}, 400, nullptr},
      {"removing the owner", user_, "DELETE", alice_id_, {}, 400, nullptr},
      {"the owner makes bob admin", user_, "PUT", bob_id_, {{"role", "admin"}}, 200, nullptr},
      {"an admin removes the owner", other_user_, "DELETE", alice_id_, {}, 400, nullptr},
      // Nobody changes their own role; the owner turns bob into a viewer.
      {"an admin changes his own role",
       other_user_,
       "PUT",
       bob_id_,
       {{"role", "viewer"}},
       403,
       "cannot change your own role"},
      {"the owner makes bob a viewer", user_, "PUT", bob_id_, {{"role", "viewer"}}, 200, nullptr},
      {"a viewer", other_user_, "PUT", bob_id_, {{"role", "admin"}}, 403, "forbidden"},
  };
  for (const auto& c : cases) {
    std::string path = members("/" + c.user_id);
    // The method is wrapped in std::string so that the text is compared and not the pointer.
    // DELETE sends no body, so the empty body in those cases is never used.
    auto reply = std::string(c.method) == "PUT" ? put(path, c.token, c.body) : del(path, c.token);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.value["error"], c.error) << c.what;
    }
  }
  EXPECT_EQ(get(members(), carol_).status, 403);
  EXPECT_EQ(del(members("/" + bob_id_), user_).status, 200);
  auto left = get(members(), user_);
  ASSERT_EQ(left.value["members"].size(), 1u);
  EXPECT_EQ(left.value["members"][0]["role"], "owner");
  // Once bob is removed, his grants can no longer be read, even by the owner; the route reports
  // the missing member and not an empty list.
  EXPECT_EQ(get(members("/" + bob_id_ + "/agent-grants"), user_).value["error"],
            "member_not_found");
}

// Agent grants and task grants are two separate documents for each member. Bob may read his own
// agent grants but may not write his own task grants.
TEST_F(Members, GrantsAreKeptPerMemberAndKind) {
  std::string agent = members("/" + bob_id_ + "/agent-grants");
  std::string task = members("/" + bob_id_ + "/task-grants");
  // Before anything is saved the route answers with an empty list and not 404.
  EXPECT_EQ(get(agent, user_).value, (json{{"ok", true}, {"grants", json::array()}}));
  // The inner braces make an array holding one object. "mode" sits beside "grants" to show that
  // other top-level fields are kept as well.
  json grants{{"grants", {{{"node_id", "n1"}, {"level", "use"}}}}, {"mode", "some"}};
  EXPECT_EQ(put(agent, user_, grants).status, 200);
  EXPECT_EQ(get(agent, other_user_).value["mode"], "some");
  EXPECT_EQ(get(agent, user_).value["grants"], grants["grants"]);
  // Saving the agent grants must leave the task grants empty.
  EXPECT_EQ(get(task, user_).value["grants"], json::array());
  EXPECT_EQ(put(task, other_user_, grants).status, 403);
  // The body has to be an object; a bare array is refused even when it is empty.
  EXPECT_EQ(put(task, user_, json::array()).status, 400);
  EXPECT_EQ(get(members("/u-nobody/task-grants"), user_).status, 404);
}

TEST_F(Members, AgentGroupsHoldNodesOfTheirNetwork) {
  std::string groups = "/api/networks/" + team_ + "/agent-groups";
  // A group accepts just nodes of its own network, so a real one is created in "team" by asking
  // for a node token.
  json node =
      post("/api/auth/node-token", user_, json{{"network_id", team_}, {"node_name", "w1"}}).value;
  std::string node_id = node["node_id"];
  struct Case {
    const char* what;
    json body;
    int status;
  };
  // Two of the six cases succeed. The later check for two listed groups thus also shows that the
  // refused ones left nothing behind.
  const Case creates[] = {
      {"no name", json{{"node_ids", json::array()}}, 400},
      {"a long name", json{{"name", std::string(101, 'g')}}, 400},
      {"a node of another network", json{{"name", "g"}, {"node_ids", {"n-unknown"}}}, 400},
      {"ids that are not texts", json{{"name", "g"}, {"node_ids", {1}}}, 400},
      {"without nodes", json{{"name", "empty"}}, 200},
      {"with a node", json{{"name", "编码组"}, {"node_ids", {node_id}}}, 200},
  };
  for (const auto& c : creates) {
    EXPECT_EQ(post(groups, user_, c.body).status, c.status) << c.what;
  }
  // Bob, a plain member, may not create a group, yet the next request shows that he may list them.
  EXPECT_EQ(post(groups, other_user_, json{{"name", "g"}}).status, 403);
  auto listed = get(groups, other_user_).value["groups"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["name"], "编码组");
  EXPECT_EQ(listed[1]["node_ids"], json::array({node_id}));
  // Groups are listed in the order they were created, so entry 0 is the one made without nodes.
  std::string group = groups + "/" + listed[0]["group_id"].get<std::string>();
  EXPECT_EQ(patch(group, user_, json{{"name", ""}}).status, 400);
  EXPECT_EQ(patch(groups + "/g-unknown", user_, json{{"name", "x"}}).status, 404);
  EXPECT_EQ(patch(group, user_, json{{"name", "renamed"}}).status, 200);
  // This group had no nodes before, so finding node_id in it below proves that the write was
  // stored.
  EXPECT_EQ(put(group + "/members", user_, json{{"node_ids", {node_id}}}).status, 200);
  EXPECT_EQ(put(group + "/members", user_, json::object()).status, 400);
  listed = get(groups, user_).value["groups"];
  EXPECT_EQ(listed[0]["name"], "renamed");
  EXPECT_EQ(listed[0]["node_ids"], json::array({node_id}));
  EXPECT_EQ(del(group, user_).status, 200);
  // Deleting a second time is an error and not a silent success.
  EXPECT_EQ(del(group, user_).status, 404);
  EXPECT_EQ(get(groups, carol_).status, 403);
}

// The body names no network, so the account joins the caller's current one, network_. Bob is
// refused because he is no administrator of the Hub.
TEST_F(Members, AHubAdministratorCreatesMembersOfTheCurrentNetwork) {
  json body{{"username", "新人"}, {"password", "new-password"}, {"display_name", "New"}};
  EXPECT_EQ(post("/api/admin/users", other_user_, body).status, 403);
  EXPECT_EQ(post("/api/admin/users", user_, json{{"username", "x y"}, {"password", "new-password"}})
                .status,
            400);
  EXPECT_EQ(
      post("/api/admin/users", user_, json{{"username", "dan"}, {"password", "short"}}).status,
      400);
  EXPECT_EQ(post("/api/admin/users", user_,
                 json{{"username", "dan"}, {"password", "new-password"}, {"role", "owner"}})
                .status,
            400);
  // The same body was refused for bob above. Had that attempt still created the account, this
  // request would meet a taken name and get 409, as the repeat below does.
  auto created = post("/api/admin/users", user_, body);
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.value["network_id"], network_);
  EXPECT_EQ(post("/api/admin/users", user_, body).status, 409);
  auto login =
      post("/api/auth/login", "", json{{"username", "新人"}, {"password", "new-password"}});
  ASSERT_EQ(login.status, 200);
  auto me = get("/api/auth/me", login.value["token"]).value;
  EXPECT_EQ(me["user"]["role"], "member");
  // An account made this way belongs to the creator's network alone and gets none of its own,
  // while carol, who registered herself, has one.
  ASSERT_EQ(me["networks"].size(), 1u);
  EXPECT_EQ(me["networks"][0]["network_id"], network_);
  EXPECT_EQ(me["networks"][0]["member_role"], "member");
}

TEST_F(Members, AnOwnerOrAdminCreatesMembersOfTheNetworkTheyName) {
  auto body = [&](const std::string& name, const std::string& network, const char* role) {
    return json{
        {"username", name}, {"password", "new-password"}, {"network_id", network}, {"role", role}};
  };
  // bob is a plain member of alice's "team"; carol belongs to none of it.
  EXPECT_EQ(post("/api/admin/users", other_user_, body("erin", team_, "member")).status, 403);
  EXPECT_EQ(post("/api/admin/users", carol_, body("erin", team_, "member")).status, 403);
  // Bob's promotion is the one thing that changes between the refused request for erin and the
  // accepted one below, so the network role is what decides.
  ASSERT_EQ(put(members("/" + bob_id_), user_, json{{"role", "admin"}}).status, 200);
  // An admin adds members but no admins; the network's owner adds both.
  EXPECT_EQ(post("/api/admin/users", other_user_, body("erin", team_, "admin")).status, 403);
  auto created = post("/api/admin/users", other_user_, body("erin", team_, "member"));
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.value["network_id"], team_);
  // Carol is refused in "team" but may add even an admin here, which shows that rights are judged
  // for the network named in the body.
  auto carol_network = get("/api/networks", carol_).value["networks"][0]["network_id"];
  EXPECT_EQ(post("/api/admin/users", carol_, body("frank", carol_network, "admin")).status, 200);
  auto listed = get(members(), user_).value["members"];
  bool erin = false;
  // Searches the whole list, so the test does not depend on where the new member is placed.
  for (const auto& m : listed) erin = erin || (m["username"] == "erin" && m["role"] == "member");
  EXPECT_TRUE(erin) << listed.dump();
  // An unknown network is 404, unlike the 403 for a network that exists but is not the caller's to
  // manage.
  EXPECT_EQ(post("/api/admin/users", user_, body("gina", "net-missing", "member")).status, 404);
}

TEST_F(Members, AViewersGrantsAreReadOnlyAndTheListCountsThem) {
  std::string agent = members("/" + bob_id_ + "/agent-grants");
  std::string task = members("/" + bob_id_ + "/task-grants");
  // Two node grants, the second without can_message, and one group grant whose flag is false. The
  // counts below are 2 and 1, so entries are counted whatever their flag says.
  json messaging{{"agent_access", "granted"},
                 {"grants", {{{"node_id", "n1"}, {"can_message", true}}, {{"node_id", "n2"}}}},
                 {"group_grants", {{{"group_id", "g1"}, {"can_message", false}}}}};
  ASSERT_EQ(put(agent, user_, messaging).status, 200);
  auto listed = get(members(), user_).value["members"];
  // Stays null if bob is not listed; the checks below then fail and print the list.
  json bob;
  for (const auto& m : listed) {
    if (m["user_id"] == bob_id_) bob = m;
  }
  EXPECT_EQ(bob["agent_access"], "granted") << listed.dump();
  EXPECT_EQ(bob["agent_grant_count"], 2);
  EXPECT_EQ(bob["agent_group_count"], 1);

  ASSERT_EQ(put(members("/" + bob_id_), user_, json{{"role", "viewer"}}).status, 200);
  // The same body was accepted while bob was a member. It is refused now because n1 asks for
  // can_message, which a viewer may not have.
  EXPECT_EQ(put(agent, user_, messaging).value["error"], "invalid_grants");
  json edit{{"task_access", "scoped"},
            {"project_grants", {{{"project_id", "p"}, {"can_edit", true}}}}};
  EXPECT_EQ(put(task, user_, edit).value["error"], "invalid_grants");
  // Clearing this one flag is enough: n2, which leaves can_message out, and the group grant with
  // false are both fine for a viewer.
  messaging["grants"][0]["can_message"] = false;
  EXPECT_EQ(put(agent, user_, messaging).status, 200);
}

TEST_F(Members, AgentGroupNamesAreOneTo64CharactersAndGroupsCountTheirAgents) {
  std::string groups = "/api/networks/" + team_ + "/agent-groups";
  std::string node_id =
      post("/api/auth/node-token", user_, json{{"network_id", team_}, {"node_name", "w1"}})
          .value["node_id"];
  std::string sixty_four;
  // Each of these characters takes three bytes in UTF-8, so the name is 192 bytes long. It is
  // accepted while 65 ASCII letters are refused, which proves that characters are counted and not
  // bytes.
  for (int i = 0; i < 64; ++i) sixty_four += "组";
  EXPECT_EQ(post(groups, user_, json{{"name", std::string(65, 'g')}}).value["error"],
            "invalid_group_name");
  EXPECT_EQ(post(groups, user_, json{{"name", sixty_four}, {"node_ids", {node_id}}}).status, 200);
  auto listed = get(groups, user_).value["groups"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["member_count"], 1);
}

}  // namespace
}  // namespace tessiva

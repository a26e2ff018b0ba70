// The department tree, agent placement and the people directory: the checks
// and codes each write answers, who may change what, and the directory's
// paging.
#include "route_helpers.h"
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

// Gives each test one shared network and short wrappers over the department, node and move routes.
// The ids read in SetUp are what the bodies pass as owner or leader, while user_ and other_user_
// are the tokens that say who is asking.
class Org : public Routes {
 protected:
  void SetUp() override {
    // The base set-up comes first because the requests after it already need the tokens.
    Routes::SetUp();
    // alice owns "team"; bob is a plain member of it.
    auto shared =
        post("/api/standin/networks", user_,
             json{{"name", "team"}, {"members", {{{"username", "bob"}, {"role", "member"}}}}});
    ASSERT_EQ(shared.status, 200) << shared.body;
    team_ = shared.value["network_id"];
    bob_id_ = get("/api/auth/me", other_user_).value["user_id"];
    alice_id_ = get("/api/auth/me", user_).value["user_id"];
  }
  std::string departments(const std::string& rest = "") {
    return "/api/networks/" + team_ + "/departments" + rest;
  }
  // An empty token stands for alice, here and in patch and move. None of the three can therefore
  // send an anonymous request; tests of the 401 call get directly.
  Reply create(const json& body, const std::string& token = "") {
    return post(departments(), token.empty() ? user_ : token, body);
  }
  Reply patch(const std::string& id, const json& body, const std::string& token = "") {
    return send("PATCH", departments("/" + id), bearer(token.empty() ? user_ : token), body.dump());
  }
  std::string node(const std::string& alias, const json& fields = json::object()) {
    auto token =
        post("/api/auth/node-token", user_, json{{"network_id", team_}, {"node_name", alias}});
    EXPECT_EQ(token.status, 200) << token.body;
    auto nodes = get("/api/nodes?network_id=" + team_ + "&alias=" + alias, user_);
    std::string id = nodes.value["nodes"][0]["node_id"];
    if (!fields.empty()) {
      EXPECT_EQ(post("/api/standin/nodes/" + id + "/fields", user_, fields).status, 200);
    }
    return id;
  }
  // The department is taken as JSON so that a test can pass null, which takes the agent out of its
  // department.
  Reply move(const std::string& node_id, const json& department, const std::string& token = "") {
    return put("/api/networks/" + team_ + "/nodes/" + node_id + "/department",
               token.empty() ? user_ : token, json{{"department_id", department}});
  }
  std::string team_, bob_id_, alice_id_;
};

TEST_F(Org, CreatesATreeAndListsItWithTheCallersRights) {
  ASSERT_EQ(create({{"id", "eng"}, {"name", "研发"}}).status, 200);
  auto child = create(
      {{"id", "eng-web"}, {"name", "前端"}, {"parent_id", "eng"}, {"leader_user_id", bob_id_}});
  ASSERT_EQ(child.status, 200) << child.body;
  EXPECT_EQ(child.value["department"]["parent_id"], "eng");

  auto list = get(departments(), other_user_);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.value["network_id"], team_);
  ASSERT_EQ(list.value["departments"].size(), 2u);
  // bob leads only the child.
  for (const auto& d : list.value["departments"]) {
    EXPECT_EQ(d["viewer_can"]["manage"], d["id"] == "eng-web") << d.dump();
  }
  // No token is a 401, unlike a signed-in stranger, who gets a 403 in the leader test below.
  EXPECT_EQ(get(departments(), "").status, 401);
}

TEST_F(Org, RefusesBadFieldsWithTheirCodes) {
  // These two rows are what the conflict cases collide with. The cases in the table are all
  // refused, so the tree stays the same from one to the next.
  ASSERT_EQ(create({{"id", "eng"}, {"name", "研发"}}).status, 200);
  ASSERT_EQ(create({{"id", "eng-web"}, {"name", "前端"}, {"parent_id", "eng"}}).status, 200);
  struct Case {
    json body;
    int status;
    std::string code;
  };
  // Each body is meant to break one rule. The name of 41 characters is one past the longest
  // allowed. "研发" without a parent clashes with the root eng, while the unused name "后端" makes
  // sure that only the parent or the leader can be at fault in the last two.
  const Case cases[] = {
      {{{"name", ""}}, 400, "invalid_department_name"},
      {{{"name", "   "}}, 400, "invalid_department_name"},
      {{{"name", std::string(41 * 3, 'x').substr(0, 41)}}, 400, "invalid_department_name"},
      {{{"id", "has space"}, {"name", "x"}}, 400, "invalid_department_id"},
      {{{"id", std::string(65, 'a')}, {"name", "x"}}, 400, "invalid_department_id"},
      {{{"id", "eng"}, {"name", "again"}}, 409, "department_id_taken"},
      {{{"name", "研发"}}, 409, "department_name_taken"},
      {{{"name", "后端"}, {"parent_id", "gone"}}, 400, "parent_not_found"},
      {{{"name", "后端"}, {"parent_id", "eng"}, {"leader_user_id", "stranger"}},
       400,
       "leader_not_member"},
  };
  for (const auto& c : cases) {
    auto reply = create(c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.dump() << " " << reply.body;
    EXPECT_EQ(reply.value["error"], c.code) << c.body.dump();
  }
  // Forty CJK characters are a name; the same name under another parent too.
  std::string forty;
  // Each of these characters takes three bytes in UTF-8, so the name is 120 bytes long and passes
  // only if characters are counted, not bytes.
  for (int i = 0; i < 40; ++i) forty += "部";
  EXPECT_EQ(create({{"name", forty}}).status, 200);
  // "前端" already exists under eng; it is accepted under eng-web because names need to differ only
  // among the children of one parent.
  EXPECT_EQ(create({{"name", "前端"}, {"parent_id", "eng-web"}}).status, 200);
}

TEST_F(Org, RefusesMovesUnderItselfAndBeyondTenLevels) {
  std::string parent;
  // Builds one chain, l1 down to l10, each under the one before; l1 is sent without a parent and
  // becomes the root.
  for (int level = 1; level <= 10; ++level) {
    json body{{"id", "l" + std::to_string(level)}, {"name", "层" + std::to_string(level)}};
    if (!parent.empty()) body["parent_id"] = parent;
    ASSERT_EQ(create(body).status, 200) << level;
    parent = body["id"];
  }
  // l10 sits on level ten, so a child of it would be the eleventh.
  EXPECT_EQ(create({{"name", "十一"}, {"parent_id", "l10"}}).value["error"], "department_too_deep");
  EXPECT_EQ(patch("l3", {{"parent_id", "l3"}}).value["error"], "department_cycle");
  // l7 is below l3, so this move would close a loop; the line before covers the shortest loop, a
  // department under itself.
  EXPECT_EQ(patch("l3", {{"parent_id", "l7"}}).value["error"], "department_cycle");
  ASSERT_EQ(create({{"id", "side"}, {"name", "旁支"}}).status, 200);
  // l9 and l10 under side make three levels: fine; side under l9 would make twelve.
  EXPECT_EQ(patch("l9", {{"parent_id", "side"}}).status, 200);
  // side now carries l9 and l10 and is three levels high. Under l8, on level eight, the lowest
  // would land on level 11. l9 could not serve as the target, since it is below side by now and
  // the move would be a cycle.
  EXPECT_EQ(patch("side", {{"parent_id", "l8"}}).value["error"], "department_too_deep");
  EXPECT_EQ(patch("gone", {{"name", "x"}}).value["error"], "department_not_found");
}

TEST_F(Org, DeleteNeedsAnEmptyDepartment) {
  ASSERT_EQ(create({{"id", "eng"}, {"name", "研发"}}).status, 200);
  ASSERT_EQ(create({{"id", "web"}, {"name", "前端"}, {"parent_id", "eng"}}).status, 200);
  std::string bot = node("web-bot");
  ASSERT_EQ(move(bot, "web").status, 200);
  // Both counts cover only the department itself: eng has one child and no members, although web
  // below it holds an agent.
  auto full = send("DELETE", departments("/eng"), bearer(user_));
  EXPECT_EQ(full.status, 409);
  EXPECT_EQ(full.value["error"], "department_not_empty");
  EXPECT_EQ(full.value["children"], 1);
  EXPECT_EQ(full.value["members"], 0);
  auto with_agent = send("DELETE", departments("/web"), bearer(user_));
  // An agent placed in a department counts among its members and blocks the delete just as a child
  // does.
  EXPECT_EQ(with_agent.value["members"], 1);
  ASSERT_EQ(move(bot, nullptr).status, 200);
  // The order matters: eng can go only once its child web is gone.
  EXPECT_EQ(send("DELETE", departments("/web"), bearer(user_)).status, 200);
  EXPECT_EQ(send("DELETE", departments("/eng"), bearer(user_)).status, 200);
  // Deleting a second time answers an error, not a quiet success.
  EXPECT_EQ(send("DELETE", departments("/eng"), bearer(user_)).value["error"],
            "department_not_found");
}

TEST_F(Org, ADepartmentListsTheAgentsBelowItAndNarrowsTheTaskList) {
  ASSERT_EQ(create({{"id", "eng"}, {"name", "研发"}}).status, 200);
  ASSERT_EQ(create({{"id", "web"}, {"name", "前端"}, {"parent_id", "eng"}}).status, 200);
  ASSERT_EQ(create({{"id", "ops"}, {"name", "运维"}}).status, 200);
  // The two agents differ in what is checked later: web-bot is paused and has an owner, watcher is
  // active and sits in ops, a root outside eng.
  std::string bot = node("web-bot", {{"owner_user_id", alice_id_}, {"lifecycle_state", "paused"}});
  std::string watcher = node("watcher", {{"lifecycle_state", "active"}});
  ASSERT_EQ(move(bot, "web").status, 200);
  ASSERT_EQ(move(watcher, "ops").status, 200);

  // A member reads the agents of a department and of those below it.
  auto nodes = get(departments("/eng/nodes"), other_user_);
  ASSERT_EQ(nodes.status, 200) << nodes.body;
  // eng holds no agent of its own, so the single node can only come from web below it.
  ASSERT_EQ(nodes.value["nodes"].size(), 1u);
  EXPECT_EQ(nodes.value["nodes"][0]["node_id"], bot);
  EXPECT_EQ(nodes.value["nodes"][0]["owner_user_id"], alice_id_);
  EXPECT_EQ(nodes.value["nodes"][0]["degraded"],
            json::parse(R"([{"label":"lifecycle","reason":"paused"}])"));
  // Sending the ETag of the first reply back must give 304, as nothing has changed in between.
  httplib::Headers again = bearer(other_user_);
  again.emplace("If-None-Match", nodes.headers.find("ETag")->second);
  EXPECT_EQ(send("GET", departments("/eng/nodes"), again).status, 304);
  // A healthy agent has an empty list here, not null or a missing field.
  EXPECT_EQ(get(departments("/ops/nodes"), user_).value["nodes"][0]["degraded"], json::array());
  EXPECT_EQ(get(departments("/gone/nodes"), user_).value["error"], "department_not_found");
  EXPECT_EQ(get(departments("/eng/nodes"), "").status, 401);

  // ASSERT is possible in this lambda because it returns nothing.
  auto task = [&](const std::string& name, const json& who) {
    auto reply = post("/api/requirements", user_,
                      json{{"network_id", team_}, {"name", name}, {"agent_owner", who}});
    ASSERT_EQ(reply.status, 200) << reply.body;
  };
  task("界面改版", {{"kind", "node"}, {"id", bot}});
  task("巡检", {{"kind", "node"}, {"id", watcher}});
  // A task without an agent must turn up under none of the departments.
  task("无人", nullptr);
  auto names = [&](const std::string& department) {
    auto list =
        get("/api/requirements?network_id=" + team_ + "&department_id=" + department, user_);
    std::vector<std::string> out;
    for (const auto& r : list.value["requirements"]) out.push_back(r["name"]);
    return out;
  };
  // The filter follows the tree: the task of an agent in web is listed for eng and for web, but
  // not for ops.
  EXPECT_EQ(names("eng"), std::vector<std::string>{"界面改版"});
  EXPECT_EQ(names("web"), std::vector<std::string>{"界面改版"});
  EXPECT_EQ(names("ops"), std::vector<std::string>{"巡检"});
  // An unknown department is a 404 and not an empty list, so a wrong id can be told from a
  // department without tasks.
  EXPECT_EQ(get("/api/requirements?network_id=" + team_ + "&department_id=gone", user_).status,
            404);
}

// bob leads web, which has eng above it and ops beside that branch. The test walks through
// creating, renaming and moving on either side of that border.
TEST_F(Org, ALeaderWorksOnlyBelowWhatTheyLead) {
  ASSERT_EQ(create({{"id", "eng"}, {"name", "研发"}}).status, 200);
  ASSERT_EQ(
      create({{"id", "web"}, {"name", "前端"}, {"parent_id", "eng"}, {"leader_user_id", bob_id_}})
          .status,
      200);
  ASSERT_EQ(create({{"id", "ops"}, {"name", "运维"}}).status, 200);
  // A new root has no parent whose leader could allow it, so the answer asks for an owner or admin
  // rather than naming a scope.
  EXPECT_EQ(create({{"name", "新根"}}, other_user_).value["error"], "owner/admin required");
  // Leading web gives no rights over eng, its parent.
  EXPECT_EQ(create({{"name", "后端"}, {"parent_id", "eng"}}, other_user_).value["error"],
            "department_scope_denied");
  // web-h5 is created without a leader of its own; bob's right to it comes from leading web above
  // it, and the move into it further down relies on that.
  EXPECT_EQ(create({{"id", "web-h5"}, {"name", "H5"}, {"parent_id", "web"}}, other_user_).status,
            200);
  EXPECT_EQ(patch("ops", {{"name", "基建"}}, other_user_).value["error"],
            "department_scope_denied");
  // bob may manage web-h5, but the new parent lies outside his branch, and that is enough to
  // refuse.
  EXPECT_EQ(patch("web-h5", {{"parent_id", "ops"}}, other_user_).value["error"],
            "department_scope_denied");

  std::string bot = node("bot");
  // The bot is in no department yet, so it is the target alone that is refused here.
  auto refused = move(bot, "ops", other_user_);
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(refused.value["detail"].is_string());
  // A leader may take in an agent that has no department, and may then shift it within the branch,
  // but not out to ops.
  EXPECT_EQ(move(bot, "web-h5", other_user_).status, 200);
  EXPECT_EQ(move(bot, "ops", other_user_).status, 403);
  EXPECT_EQ(move(bot, "web", other_user_).status, 200);
  // A stranger to the network is no member at all.
  auto carol =
      post("/api/auth/register", "", json{{"username", "carol"}, {"password", "carol-password"}});
  EXPECT_EQ(get(departments(), carol.value["token"]).status, 403);
}

TEST_F(Org, MovingAnAgentAnswersItsReasons) {
  ASSERT_EQ(create({{"id", "eng"}, {"name", "研发"}}).status, 200);
  std::string bot = node("bot");
  // The bot exists here and eng exists in the next call, so each refusal has a single cause.
  EXPECT_EQ(move(bot, "gone").value["error"], "department_not_found");
  EXPECT_EQ(move("no-such-node", "eng").value["error"], "node_not_found");
  auto moved = move(bot, "eng");
  ASSERT_EQ(moved.status, 200) << moved.body;
  // Reads the node again through the list, so the check rests on what was stored and not on the
  // move's own reply.
  auto nodes = get("/api/nodes?network_id=" + team_ + "&alias=bot", user_);
  EXPECT_EQ(nodes.value["nodes"][0]["department_id"], "eng");
  EXPECT_TRUE(nodes.value["nodes"][0]["updated_at"].is_string());
  // A node of another network is not found here.
  auto own = post("/api/auth/node-token", other_user_,
                  json{{"network_id", other_network_}, {"node_name", "bobs"}});
  ASSERT_EQ(own.status, 200);
  std::string foreign =
      get("/api/nodes?network_id=" + other_network_, other_user_).value["nodes"][0]["node_id"];
  // A node that exists elsewhere gets the same code as an id that does not exist at all.
  EXPECT_EQ(move(foreign, "eng").value["error"], "node_not_found");
}

// With two people and a limit of one, the directory takes exactly two pages, alice's and then
// bob's.
TEST_F(Org, TheDirectoryListsPeopleWithTheirAgentsPageByPage) {
  ASSERT_EQ(create({{"id", "eng"}, {"name", "研发"}}).status, 200);
  // The department is set directly as a field here, without going through the move route.
  node("alices",
       {{"owner_user_id", alice_id_}, {"department_id", "eng"}, {"lifecycle_state", "active"}});
  node("bobs", {{"owner_user_id", bob_id_}});
  // alice's token creates this node, yet without an owner_user_id it counts as nobody's.
  node("orphan");
  auto first = get("/api/requirements/people/directory?network_id=" + team_ + "&limit=1", user_);
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(first.value["people"].size(), 1u);
  EXPECT_EQ(first.value["people"][0]["username"], "alice");
  EXPECT_EQ(first.value["people"][0]["agents"][0]["department_id"], "eng");
  EXPECT_EQ(first.value["has_more"], true);
  EXPECT_EQ(first.value["next_offset"], 1);
  // Only orphan is listed; bob's agent has an owner and stays out even though bob is not on this
  // page.
  EXPECT_EQ(first.value["agents_without_owner"].size(), 1u);
  EXPECT_EQ(first.value["agents_without_owner"][0]["alias"], "orphan");
  EXPECT_EQ(first.value["agent_department_supported"], true);
  auto second =
      get("/api/requirements/people/directory?network_id=" + team_ + "&limit=1&offset=1", user_);
  EXPECT_EQ(second.value["people"][0]["username"], "bob");
  EXPECT_EQ(second.value["has_more"], false);
  // On the last page next_offset is left out altogether, not sent as null.
  EXPECT_FALSE(second.value.contains("next_offset"));
  // A limit of 201 is refused rather than lowered to a permitted value.
  EXPECT_EQ(
      get("/api/requirements/people/directory?network_id=" + team_ + "&limit=201", user_).status,
      400);
  EXPECT_EQ(get("/api/requirements/people/directory", user_).status, 400);
}

TEST_F(Org, TheLiveFlowListsRecentWorkBetweenTwoPartiesAndThenOnlyWhatIsNew) {
  // The last argument is a finished timestamp made by at, not a number of minutes. The lambda
  // returns the new task's id, hence EXPECT instead of ASSERT.
  auto task = [&](const std::string& from, const std::string& to, const std::string& ago) {
    auto reply = post(
        "/api/standin/tasks", user_,
        json{{"network_id", team_},
             {"rows",
              {{{"from_name", from}, {"to_name", to}, {"content", "work"}, {"created_at", ago}}}}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.value["task_ids"][0].get<std::string>();
  };
  auto at = [](int64_t minutes_ago) { return iso_time(now_ms() - minutes_ago * 60000); };
  // Of these five rows two may show. The second comes from the scheduler, the third goes from
  // writer to itself, and the fourth is 30 minutes old in a window of 15.
  std::string older = task("alice", "writer", at(5));
  task("scheduler", "writer", at(4));
  task("writer", "writer", at(3));
  task("alice", "writer", at(30));
  std::string newer = task("alice", "reviewer", at(1));
  std::string flow = "/api/org/live-flow?network_id=" + team_ + "&window_minutes=15&limit=80";
  auto first = get(flow, user_);
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(first.value["events"].size(), 2u) << first.body;
  EXPECT_EQ(first.value["events"][0]["task_id"], newer);
  EXPECT_EQ(first.value["events"][1]["task_id"], older);
  // Both tasks come from alice but go to different receivers, so they make two edges.
  EXPECT_EQ(first.value["edges"].size(), 2u);
  std::string cursor = first.value["cursor"];
  // The cursor names the newest event itself, which must not come again; the same cursor is
  // returned for the next read.
  auto none = get(flow + "&since=" + cursor, user_);
  EXPECT_EQ(none.value["events"].size(), 0u);
  EXPECT_EQ(none.value["cursor"], cursor);
  // This one is about a minute newer than the cursor, so the time alone decides and the ids play
  // no part.
  std::string latest = task("alice", "writer", at(0));
  auto since = get(flow + "&since=" + cursor, user_);
  ASSERT_EQ(since.value["events"].size(), 1u) << since.body;
  EXPECT_EQ(since.value["events"][0]["task_id"], latest);
}

// Runs the same set-up against a Hub told that it has no agent departments.
class OrgWithoutAgentDepartments : public Org {
 protected:
  void SetUp() override {
    // The variable has to be in place before Org::SetUp, which already sends requests.
    extra_env_ = {{"TESSIVA_STANDIN_AGENT_DEPARTMENTS", "0"}};
    Org::SetUp();
  }
};

TEST_F(OrgWithoutAgentDepartments, SaysSoAndRefusesMoves) {
  ASSERT_EQ(create({{"id", "eng"}, {"name", "研发"}}).status, 200);
  std::string bot = node("bot");
  // Department and node both exist, so the 501 can only mean that the feature is off.
  EXPECT_EQ(move(bot, "eng").status, 501);
  auto directory = get("/api/requirements/people/directory?network_id=" + team_, user_);
  // The directory itself still answers and reports the missing feature through this flag.
  EXPECT_EQ(directory.value["agent_department_supported"], false);
}

}  // namespace
}  // namespace tessiva

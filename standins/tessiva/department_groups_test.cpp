// Department groups keep up with the department tree: moving a person, or
// changing a department's leader, moves them in and out of the groups above,
// while people added by hand stay until removed by hand.
#include "testing/routes_fixture.h"

#include <map>

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// The research group sits on "rnd", which has "web" below it, while "ops" stands outside that
// tree. Cat starts in "web", so it can reach the group only through the child department.
class DepartmentGroups : public Routes {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so that the setting is there when the fixture starts.
    extra_env_ = {{"TESSIVA_STANDIN_CAPABILITIES", R"(["chat_groups"])"}};
    Routes::SetUp();
    shared_ = post("/api/standin/networks", user_, json{{"members", {{{"username", "bob"}}}}})
                  .value["network_id"];
    alice_ = get("/api/auth/me", user_).value["user"]["user_id"];
    bob_ = get("/api/auth/me", other_user_).value["user"]["user_id"];
    cat_ = post("/api/admin/users", user_,
                json{{"username", "cat"}, {"password", "cat-password-9"}, {"network_id", shared_}})
               .value["user"]["user_id"];
    std::string departments = "/api/networks/" + shared_ + "/departments";
    post(departments, user_, json{{"id", "rnd"}, {"name", "研发"}});
    post(departments, user_, json{{"id", "web"}, {"name", "前端"}, {"parent_id", "rnd"}});
    post(departments, user_, json{{"id", "ops"}, {"name", "运维"}});
    // Cat is placed before the group exists, so creating the group has to take in the people
    // already there.
    place(cat_, "web");
    ASSERT_EQ(post(departments + "/rnd/group", user_, json::object()).status, 200);
  }
  // ASSERT_EQ needs a function that returns void, and a failure in it leaves only this helper, not
  // the test that called it. The department is json so that null can be passed as well as an id.
  void place(const std::string& user, const json& department) {
    auto reply = put("/api/networks/" + shared_ + "/members/" + user + "/department", user_,
                     json{{"department_id", department}});
    ASSERT_EQ(reply.status, 200) << reply.body;
  }
  // user id → source of the research group's members.
  std::map<std::string, std::string> members() {
    auto reply = get("/api/networks/" + shared_ + "/departments/rnd/group", user_);
    std::map<std::string, std::string> out;
    // Keyed by user id, so the order in which the answer lists the members does not matter to the
    // comparisons.
    for (const auto& m : reply.value["members"]) out[m["user_id"]] = m["source"];
    return out;
  }
  std::string shared_, alice_, bob_, cat_;
};

TEST_F(DepartmentGroups, PeopleOfTheDepartmentsBelowJoinAndLeaveWithTheirMoves) {
  using Members = std::map<std::string, std::string>;
  // Alice created the group and counts as added by hand, though no department holds her.
  EXPECT_EQ(members(), (Members{{alice_, "manual"}, {cat_, "department"}}));
  place(cat_, "ops");
  EXPECT_EQ(members(), (Members{{alice_, "manual"}}));
  // Bob joins at the group's own department and cat one level below it, so both depths are covered
  // at once.
  place(bob_, "rnd");
  place(cat_, "web");
  EXPECT_EQ(members(), (Members{{alice_, "manual"}, {bob_, "department"}, {cat_, "department"}}));
  // Null takes bob out of every department, which must end his membership just as a move to "ops"
  // does.
  place(bob_, nullptr);
  EXPECT_EQ(members(), (Members{{alice_, "manual"}, {cat_, "department"}}));
}

TEST_F(DepartmentGroups, ALeaderJoinsAndHandAddedPeopleStayThroughMoves) {
  using Members = std::map<std::string, std::string>;
  // Bob is placed in no department here, so only his being leader of "web" can bring him into the
  // group above it.
  auto patch = send("PATCH", "/api/networks/" + shared_ + "/departments/web", bearer(user_),
                    json{{"leader_user_id", bob_}}.dump());
  ASSERT_EQ(patch.status, 200) << patch.body;
  EXPECT_EQ(members(), (Members{{alice_, "manual"}, {bob_, "department"}, {cat_, "department"}}));
  // Moving through "web" makes alice one of the department's people for a while, and "ops" ends
  // that. Her source must stay "manual", or the second move would take her out and at() would
  // throw.
  place(alice_, "web");
  place(alice_, "ops");
  EXPECT_EQ(members().at(alice_), "manual");
}

}  // namespace
}  // namespace tessiva

// People moved between departments: the network's managers place anyone, a
// head only within the departments it leads and never out of every one, and
// the user's networks name the departments it leads.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Bob leads "rnd", so his reach is "rnd" and "web" below it, but neither "hq" above nor "ops"
// beside it.
class DepartmentHeads : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    shared_ = post("/api/standin/networks", user_, json{{"members", {{{"username", "bob"}}}}})
                  .value["network_id"];
    bob_ = get("/api/auth/me", other_user_).value["user"]["user_id"];
    cat_ = post("/api/admin/users", user_,
                json{{"username", "cat"}, {"password", "cat-password-9"}, {"network_id", shared_}})
               .value["user"]["user_id"];
    std::string departments = "/api/networks/" + shared_ + "/departments";
    post(departments, user_, json{{"id", "hq"}, {"name", "总部"}});
    post(departments, user_,
         json{{"id", "rnd"}, {"name", "研发"}, {"parent_id", "hq"}, {"leader_user_id", bob_}});
    post(departments, user_, json{{"id", "web"}, {"name", "前端"}, {"parent_id", "rnd"}});
    post(departments, user_, json{{"id", "ops"}, {"name", "运维"}, {"parent_id", "hq"}});
  }
  // The token is a parameter so that the same move can be tried as a manager with user_ and as a
  // head with other_user_.
  testing::Reply place(const std::string& token, const std::string& user, const json& department) {
    return put("/api/networks/" + shared_ + "/members/" + user + "/department", token,
               json{{"department_id", department}});
  }
  // Gives "" both for a person who is not listed and for one listed with an empty department id.
  std::string department_of(const std::string& user) {
    json members = get("/api/networks/" + shared_ + "/departments", user_).value["members"];
    for (const auto& m : members) {
      if (m["user_id"] == user) return m["department_id"];
    }
    return "";
  }
  std::string shared_, bob_, cat_;
};

TEST_F(DepartmentHeads, AHeadMovesOnlyWithinWhatItLeads) {
  // Bob leads "web", but cat is in no department yet, so there is no department of his to move cat
  // from.
  EXPECT_EQ(place(other_user_, cat_, "web").value["error"], "department_scope_denied");
  // A manager puts cat into "rnd", which gives the cases below a starting point that bob leads.
  ASSERT_EQ(place(user_, cat_, "rnd").status, 200);
  struct Case {
    const char* what;
    json department;
    int status;
    const char* error;
  };
  // The order matters: the three refusals must leave cat in "rnd", and only the last case moves
  // it. Had cat landed in "ops", the move to "web" would be refused as well, since bob does not
  // lead "ops".
  const Case cases[] = {
      {"out of every department", nullptr, 403, "department_scope_denied"},
      {"to a department it does not lead", "ops", 403, "department_scope_denied"},
      {"to one that does not exist", "gone", 400, "department_not_found"},
      {"below its own", "web", 200, nullptr},
  };
  for (const auto& c : cases) {
    auto reply = place(other_user_, cat_, c.department);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    // A null error marks the case that succeeds, where only the status is compared.
    if (c.error) {
      EXPECT_EQ(reply.value["error"], c.error) << c.what;
    }
  }
  EXPECT_EQ(department_of(cat_), "web");
  EXPECT_EQ(place(user_, "u-nobody", "web").value["error"], "member_not_found");
  // The same null that was refused to the head is accepted from a manager.
  ASSERT_EQ(place(user_, cat_, nullptr).status, 200);
  EXPECT_EQ(department_of(cat_), "");
}

TEST_F(DepartmentHeads, NetworksNameTheDepartmentsTheUserLeads) {
  for (const char* path : {"/api/networks", "/api/auth/me"}) {
    // Stays null when the shared network is not in the answer, so a missing network fails the
    // comparison instead of passing unnoticed.
    json led;
    json networks = get(path, other_user_).value["networks"];
    for (const auto& n : networks) {
      if (n["network_id"] == shared_) led = n["managed_department_ids"];
    }
    // "web" is not named although bob's rights reach it, because the list holds only departments
    // led directly.
    EXPECT_EQ(led, json::array({"rnd"})) << path;
  }
}

}  // namespace
}  // namespace tessiva

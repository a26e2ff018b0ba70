// An administrator limited to one department: the scope entry among a
// person's grants is refused with the reason the members page shows, kept in
// its place among the other grants, and handed out only by the network's
// managers or by the department's own leader.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

json scope(const json& kind, const json& id) {
  return json{
      {"capability", "manage_nodes"}, {"scope_kind", kind}, {"scope_id", id}, {"level", "edit"}};
}

class AdminScope : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    shared_ = post("/api/standin/networks", user_, json{{"members", {{{"username", "bob"}}}}})
                  .value["network_id"];
    bob_ = get("/api/auth/me", other_user_).value["user"]["user_id"];
    std::string departments = "/api/networks/" + shared_ + "/departments";
    ASSERT_EQ(
        post(departments, user_, json{{"id", "rnd"}, {"name", "研发"}, {"leader_user_id", bob_}})
            .status,
        200);
    ASSERT_EQ(post(departments, user_, json{{"id", "ops"}, {"name", "运维"}}).status, 200);
  }
  std::string grants_of(const std::string& user) {
    return "/api/users/" + user + "/grants?network_id=" + shared_;
  }
  std::string shared_, bob_;
};

TEST_F(AdminScope, RefusalsNameTheirReason) {
  struct Case {
    const char* what;
    json entry;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"a node scope", scope("node", "n1"), 400, "invalid_scope_kind"},
      {"no department", scope("department", ""), 400, "scope_id_required"},
      {"a department id of a number", scope("department", 7), 400, "scope_id_required"},
      {"a deleted department", scope("department", "gone"), 400, "department_not_found"},
  };
  for (const auto& c : cases) {
    auto reply = put(grants_of(bob_), user_, json{{"grants", {c.entry}}});
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.value["error"], c.error) << c.what;
  }
  EXPECT_EQ(get(grants_of(bob_), user_).value["grants"], json::array());
}

TEST_F(AdminScope, TheScopeKeepsItsPlaceAmongTheOtherGrants) {
  json task{
      {"capability", "task"}, {"scope_kind", "network"}, {"scope_id", shared_}, {"level", "read"}};
  json message{
      {"capability", "message"}, {"scope_kind", "user"}, {"scope_id", bob_}, {"level", "write"}};
  json list = json::array({task, scope("department", "ops"), message});
  auto saved = put(grants_of(bob_), user_, json{{"grants", list}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(get(grants_of(bob_), user_).value["grants"], list);
}

TEST_F(AdminScope, ALeaderGrantsOnlyTheDepartmentsItLeads) {
  std::string owner = get("/api/auth/me", user_).value["user"]["user_id"];
  auto foreign = put(grants_of(owner), other_user_, json{{"grants", {scope("department", "ops")}}});
  EXPECT_EQ(foreign.status, 403) << foreign.body;
  EXPECT_EQ(foreign.value["error"], "permission_denied");
  auto own = put(grants_of(owner), other_user_, json{{"grants", {scope("department", "rnd")}}});
  EXPECT_EQ(own.status, 200) << own.body;
}

}  // namespace
}  // namespace tessiva

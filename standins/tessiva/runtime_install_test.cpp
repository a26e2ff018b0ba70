// The one-click Codex install on a daemon: each read moves the request on,
// and a finished install shows on the host list as the daemon's readiness.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

class RuntimeInstall : public Routes {
 protected:
  std::string daemon(const std::string& name, const json& fields) {
    auto registered =
        post("/api/host-supervisors/register", user_, {{"name", name}, {"network_id", network_}});
    std::string id = registered.value["daemon_node_id"];
    EXPECT_EQ(post("/api/standin/nodes/" + id + "/fields", user_, fields).status, 200);
    return id;
  }
  testing::Reply start(const std::string& id) {
    return post("/api/nodes/" + id + "/runtime-install?network_id=" + network_, user_,
                {{"action", "start"}, {"runtime", "codex"}});
  }
  // A read is not passive: it moves the install one state on, so the number of calls a test makes
  // decides which state it sees.
  json read(const std::string& id, const std::string& rid) {
    return get("/api/nodes/" + id + "/runtime-install/" + rid + "?network_id=" + network_, user_)
        .value;
  }
};

TEST_F(RuntimeInstall, ReadsMoveTheRequestOnUntilTheHostShowsCodexReady) {
  // The daemon begins as missing_cli, so the ready state found on the host list at the end has to
  // come from the install.
  const std::string id =
      daemon("box", {{"runtime_readiness", {{"codex-app-server", {{"state", "missing_cli"}}}}}});
  auto started = start(id);
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(started.value["state"], "installing");
  const std::string rid = started.value["request_id"];
  // The start answered installing, this read gives verifying and the next one succeeded; an extra
  // read in between would shift both expectations.
  EXPECT_EQ(read(id, rid)["state"], "verifying");
  auto done = read(id, rid);
  EXPECT_EQ(done["state"], "succeeded");
  auto list = get("/api/host-supervisors?network_id=" + network_, user_).value;
  EXPECT_EQ(list["daemons"][0]["runtime_readiness"]["codex-app-server"]["state"], "ready") << list;
  EXPECT_EQ(
      get("/api/nodes/" + id + "/runtime-install/rti_nope?network_id=" + network_, user_).status,
      404);
  EXPECT_EQ(post("/api/nodes/" + id + "/runtime-install", user_,
                 {{"action", "start"}, {"runtime", "claude"}})
                .status,
            400);
}

TEST_F(RuntimeInstall, KnobsGiveTheRefusalsAndFailuresAClientMustRead) {
  struct Case {
    const char* name;
    json fields;
    int status;
    // Null marks a case that ends with the start reply and has no request to follow.
    const char* final_state;
  };
  const std::vector<Case> cases = {
      {"no request id", {{"standin_install", "no_request_id"}}, 200, nullptr},
      {"forbidden", {{"standin_install", "forbidden"}}, 403, nullptr},
      {"an older Hub", {{"standin_install", "unsupported"}}, 501, nullptr},
      {"a full disk", {{"standin_install_error", "ENOSPC"}}, 200, "failed"},
      {"never finishing", {{"standin_install", "stay_installing"}}, 200, "installing"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = daemon("box" + std::to_string(++n), c.fields);
    auto started = start(id);
    EXPECT_EQ(started.status, c.status) << c.name;
    if (!c.final_state) {
      // A 200 without a final state is the start that was accepted but named no request; the 403
      // and 501 cases have nothing further to check.
      if (c.status == 200) {
        EXPECT_FALSE(started.value.contains("request_id")) << c.name;
      }
      continue;
    }
    const std::string rid = started.value["request_id"];
    // This reply is dropped because an install passes through an intermediate state first. The
    // second read is where ENOSPC shows as failed, and where stay_installing still reports
    // installing.
    read(id, rid);
    EXPECT_EQ(read(id, rid)["state"], c.final_state) << c.name;
  }
}

}  // namespace
}  // namespace tessiva

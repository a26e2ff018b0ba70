// The cold-start verifier against profiles on disk and a stub Hub: it must
// not pass on a registry, window list or outbox that lost isolation.
#include "selftest/self_test_verifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "hub_http/loopback_test_servers.h"
#include "platform/headless/memory_secret_store.h"
#include "profiles/profile_files.h"
#include "profiles/profile_registry_lock.h"
#include "profiles/profile_session.h"
#include "profiles/profile_session_store.h"
#include "selftest/self_test_multihub_files.h"
#include "storage/file_helpers.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::selftest {
namespace {

// What one case puts on disk and at the Hub. The defaults are the intact state, so a case only has
// to name what it breaks.
struct Layout {
  std::set<std::string> profiles{"local-workspace", "smoke-remote-b", "smoke-remote-c"};
  // An entry of nullopt leaves windows.json unwritten, which is a different failure from a list
  // that is there but empty.
  std::map<std::string, std::optional<std::string>> windows{
      {"local-workspace", "[{\"alias\":\"worker\"}]"},
      {"smoke-remote-b", "[{\"alias\":\"worker\"}]"},
      {"smoke-remote-c", "[{\"alias\":\"worker\"}]"}};
  std::set<std::string> outboxes{"local-workspace"};
  // Whole tokens as they follow "Bearer " in the request, such as "token-smoke-remote-b", not
  // profile ids.
  std::set<std::string> rejected_tokens;
};

class ColdStartVerifier : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("RAVO_PACKAGED_SMOKE", "1").set("RAVO_PACKAGED_SMOKE_ROOT", root_.str());
    // The handler looks at rejected_ on each request, so verify can still change the set after the
    // Hub was started here.
    hub_.server().Get("/api/auth/me", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string auth = req.get_header_value("Authorization");
      // rfind with position 0 is a prefix test and has to come first: a missing header gives an
      // empty string, on which substr(7) would throw. For "Bearer token-smoke-remote-b" the prefix
      // matches and substr(7) leaves "token-smoke-remote-b" for the lookup.
      const bool known = auth.rfind("Bearer token-", 0) == 0 && !rejected_.count(auth.substr(7));
      res.status = known ? 200 : 401;
      res.set_content("{}", "application/json");
    });
    hub_.start();
  }

  Result<void> verify(const Layout& layout) {
    rejected_ = layout.rejected_tokens;
    for (const std::string& id : layout.profiles) {
      profiles::ProfileSessionInput input;
      input.profile_id = id;
      // The profiles share one stub Hub, so the token, built from the profile id, is what tells
      // their requests apart.
      input.server_url = "http://127.0.0.1:" + std::to_string(hub_.port());
      input.token = "token-" + id;
      input.username = "operator";
      auto guard = profiles::lock_profile_registry(profiles::kProfileRegistryPoisonedText);
      EXPECT_TRUE(guard.ok());
      EXPECT_TRUE(profiles::upsert_desktop_profile(*guard, secrets_,
                                                   profiles::serialize_profile_session_input(input))
                      .ok());
    }
    // Files are written for the ids in this map even when the id is gone from layout.profiles. In
    // the "Hub A missing" case its windows.json and outbox.json still exist, and the missing
    // profile must be reported all the same.
    for (const auto& [id, contents] : layout.windows) {
      if (contents) {
        EXPECT_TRUE(storage::write_file_atomically(*profiles::profile_data_path(id, "windows.json"),
                                                   *contents)
                        .ok());
      }
    }
    for (const std::string& id : layout.outboxes) {
      EXPECT_TRUE(storage::write_file_atomically(*profiles::profile_data_path(id, "outbox.json"),
                                                 hub_a_outbox_json())
                      .ok());
    }
    return verify_cold_start_profiles(secrets_);
  }

  testing::TempDir root_;
  testing::ScopedEnv env_;
  platform::headless::MemorySecretStore secrets_;
  hub_http::testing::LoopbackHttpServer hub_;
  std::set<std::string> rejected_;
};

TEST_F(ColdStartVerifier, PassesOnlyWhenEveryProfileKeptItsOwnState) {
  struct Case {
    const char* name;
    std::function<void(Layout&)> change;
    std::string expected;  // empty: passes
  };
  // Expected texts are compared whole. A nullopt window list skips the write and so ends in the
  // system's text for a missing file, while "[]" ends in the verifier's own message.
  const Case cases[] = {
      {"intact", [](Layout&) {}, ""},
      {"Hub A missing", [](Layout& l) { l.profiles.erase("local-workspace"); },
       "cold-start child omitted Hub A"},
      {"Hub C missing", [](Layout& l) { l.profiles.erase("smoke-remote-c"); },
       "cold-start child omitted Hub C"},
      {"empty window list", [](Layout& l) { l.windows["smoke-remote-b"] = "[]"; },
       "cold-start child lost detached worker window"},
      {"missing window list", [](Layout& l) { l.windows["smoke-remote-b"] = std::nullopt; },
       "No such file or directory (os error 2)"},
      {"revoked session", [](Layout& l) { l.rejected_tokens.insert("token-smoke-remote-b"); },
       "profile authentication returned 401 Unauthorized"},
      {"leftover outbox of Hub C", [](Layout& l) { l.outboxes.insert("smoke-remote-c"); },
       "cold-start child crossed profile outboxes"},
      {"outbox of Hub A lost", [](Layout& l) { l.outboxes.clear(); },
       "cold-start child crossed profile outboxes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case keeps files of an earlier one, such as the extra outbox of Hub C,
    // from deciding a later one. secrets_ is not renewed between cases.
    testing::TempDir root;
    env_.set("RAVO_PACKAGED_SMOKE_ROOT", root.str());
    Layout layout;
    c.change(layout);
    auto result = verify(layout);
    if (c.expected.empty()) {
      EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    } else {
      // ASSERT leaves the whole test body, so error() is not read from a success, but the
      // remaining cases do not run either.
      ASSERT_TRUE(result.is_error());
      EXPECT_EQ(result.error(), c.expected);
    }
  }
}

}  // namespace
}  // namespace ravo::selftest

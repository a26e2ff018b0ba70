/*
 * Runs the listing against a temporary home directory, a settable clock and a scripted Hub answer.
 * A test creates node directories and grants, calls list(), and then moves the clock, deletes a
 * config or changes the Hub answer to see whether the next list comes from the cache, the grants
 * or the Hub. The fixture's cache is its own, not the shared one, so no entries carry over between
 * tests.
 */
#include "node_logs/authorized_nodes.h"

#include "local_node/node_identity.h"
#include "node_logs/log_fixtures_for_tests.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

namespace ravo::node_logs {
namespace {

using testing::kTestHub;
using Nodes = std::vector<AuthorizedNode>;

constexpr std::uint64_t kT0 = 1'700'000'000;

class AuthorizedListing : public ::testing::Test {
 protected:
  // The clock and Hub lambdas read the fixture's members when called, so a test can assign now or
  // hub_answer at any point and the next listing sees it.
  void SetUp() override {
    services.grants = &grants;
    services.cache = &cache;
    services.clock = [this] { return now; };
    services.hub = [this](const ListingSession&) {
      ++hub_calls;
      return hub_answer;
    };
  }
  // A node directory ~/.ravo/nodes/<id> bound to the test Hub.
  void node(const std::string& id, std::optional<std::string> alias = std::nullopt) {
    const auto dir = tree.make_node_dir(standins::NodePlace::nodes, id);
    nlohmann::json config = {{"node_id", id}, {"hub", kTestHub}};
    if (alias) config["alias"] = *alias;
    tree.write_config(dir, config);
  }
  // Puts the grant straight into the grant cache, without the Hub. The access ends on return,
  // before list() opens the grants itself.
  void grant(const std::string& id, std::uint64_t verified_at,
             std::optional<std::string> alias = std::nullopt,
             std::optional<std::string> scope_key = std::nullopt) {
    auto access = grants.open(home());
    access.grants()[scope_key.value_or(scope)][id] =
        local_node::GrantEntry{verified_at, std::move(alias), std::nullopt};
  }
  Nodes list(bool refresh = false) {
    return list_authorized(services, session, scope, home(), refresh);
  }
  std::optional<std::string> home() const { return tree.home().native(); }
  std::string grant_file() const {
    return ravo::testing::read_file(tree.home() / ".ravo/app/local-log-grants.json");
  }

  standins::NodeTree tree;
  local_node::GrantCache grants;
  AuthorizedNodeCache cache;
  ListingServices services;
  ListingSession session{kTestHub, "tok", std::nullopt};
  // Must come from the same Hub, token and network as the session above, the way real scope keys
  // do; grants under another key would not be found by list().
  std::string scope = local_node::access_scope_key(kTestHub, "tok", std::nullopt);
  std::uint64_t now = kT0;
  // By default a refresh leaves the grants as they are, until a test sets another answer.
  local_node::HubNodeVerification hub_answer = local_node::HubNodeVerification::unavailable();
  int hub_calls = 0;
};

// n1 sits exactly on the limit of 604800 seconds and stays, while n3 is one second past it and
// goes. The other absent nodes lack a usable alias or a directory.
TEST_F(AuthorizedListing, GrantsWithinSevenDaysOfFoundNodesSortedByAlias) {
  node("n1", "zeta");
  node("n2", "alpha");
  node("n3", "old");
  node("n4");          // no alias anywhere
  node("n5", "mine");  // the grant's blank alias hides it
  grant("n1", kT0 - 604800);
  grant("n2", kT0);
  grant("n3", kT0 - 604801);
  grant("n4", kT0);
  grant("n5", kT0, std::string("   "));
  grant("gone", kT0, std::string("ghost"));  // not on this machine
  EXPECT_EQ(list(), (Nodes{{"n2", "alpha"}, {"n1", "zeta"}}));
  // Without refresh the Hub is not asked, even when nothing is cached yet.
  EXPECT_EQ(hub_calls, 0);
}

// a is taken first and then replaced by b, whose grant is five seconds newer. The alias in c's
// grant stands in for the padded one in its config, so all three compete for "worker".
TEST_F(AuthorizedListing, OneNodePerAliasTheNewestGrantWins) {
  node("a", "worker");
  node("b", "worker");
  node("c", " worker ");
  grant("a", kT0 - 10);
  grant("b", kT0 - 5);
  grant("c", kT0 - 5, std::string("worker"));
  // b and c tie on time: the smaller node id stays.
  EXPECT_EQ(list(), (Nodes{{"b", "worker"}}));
}

TEST_F(AuthorizedListing, ListIsReusedFor15SecondsWithoutReadingNodeFiles) {
  node("n1", "one");
  grant("n1", kT0);
  EXPECT_EQ(list(), (Nodes{{"n1", "one"}}));
  // With its config gone the node can no longer be found, so a list that still shows it must have
  // come from the cache.
  std::filesystem::remove(tree.ravo_dir() / "nodes" / "n1" / "config.json");
  now = kT0 + 15;
  EXPECT_EQ(list(), (Nodes{{"n1", "one"}}));  // from the cache: no node file read
  // The age is now 16, no longer below the reuse limit, so the list is recomputed and the missing
  // node drops out.
  now = kT0 + 16;
  EXPECT_EQ(list(), Nodes{});
}

TEST_F(AuthorizedListing, FutureComputationTimeCountsAsAgeZero) {
  node("n1", "one");
  grant("n1", kT0);
  // The list is computed at kT0 + 100 and read again at kT0, so the entry lies 100 seconds in the
  // future.
  now = kT0 + 100;
  EXPECT_EQ(list(), (Nodes{{"n1", "one"}}));
  std::filesystem::remove(tree.ravo_dir() / "nodes" / "n1" / "config.json");
  now = kT0;  // the clock went back: the entry is fresh, not 2^64 seconds old
  EXPECT_EQ(list(), (Nodes{{"n1", "one"}}));
}

// The entries are made one second apart, so scope-0 is the oldest. When the new scope arrives at
// kT0 + 15, scope-0 has age 15 and would still be fresh; its miss therefore proves eviction, not
// expiry.
TEST_F(AuthorizedListing, SeventeenthScopeEvictsTheOldest) {
  for (int i = 0; i < 16; ++i) {
    now = kT0 + static_cast<std::uint64_t>(i);
    list_authorized(services, session, "scope-" + std::to_string(i), home(), false);
  }
  EXPECT_EQ(cache.size(), 16u);
  list_authorized(services, session, "scope-new", home(), false);
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_FALSE(cache.fresh("scope-0", now));
  EXPECT_TRUE(cache.fresh("scope-1", now));
}

TEST_F(AuthorizedListing, RefreshAppliesTheHubAnswer) {
  node("n1", "cfg-one");
  node("n2", "cfg-two");
  grant("n1", kT0 - 100, std::string("kept alias"));
  grant("n2", kT0 - 100);
  // A grant in a second scope, to check in each step that a Hub answer changes just the session's
  // own scope.
  grant("other", kT0, std::string("x"), std::string("another-scope"));
  EXPECT_EQ(list(), (Nodes{{"n2", "cfg-two"}, {"n1", "kept alias"}}));

  struct Step {
    const char* name;
    local_node::HubNodeVerification answer;
    Nodes want;
    // Counts grants, not listed nodes. In the second step n3 gets a grant but has no directory
    // here, so two grants give a list of one.
    std::size_t scope_grants;
  };
  // The steps build on each other: each starts from the grants the one before it left, so their
  // order matters.
  const std::vector<Step> steps = {
      {"unavailable keeps the grants",
       local_node::HubNodeVerification::unavailable(),
       {{"n2", "cfg-two"}, {"n1", "kept alias"}},
       2},
      // n1 without alias keeps the previous one; n2 is no longer listed.
      {"listed replaces the scope",
       {local_node::HubNodeVerification::Outcome::listed,
        {{"n1", std::nullopt, std::nullopt}, {"n3", std::string("three"), std::nullopt}}},
       {{"n1", "kept alias"}},
       2},
      {"a later duplicate wins",
       {local_node::HubNodeVerification::Outcome::listed,
        {{"n1", std::string("first"), std::nullopt}, {"n1", std::string("second"), std::nullopt}}},
       {{"n1", "second"}},
       1},
      {"denied empties the scope", local_node::HubNodeVerification::denied(), {}, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    hub_answer = step.answer;
    now += 1;
    EXPECT_EQ(list(true), step.want);
    auto access = grants.open(home());
    const auto it = access.grants().find(scope);
    EXPECT_EQ(it == access.grants().end() ? 0u : it->second.size(), step.scope_grants);
    EXPECT_EQ(access.grants().at("another-scope").size(), 1u);
    // Given up before the grants are opened again below, so the two accesses don't overlap.
    access.release();
    // The file is rewritten whatever the outcome.
    EXPECT_EQ(grant_file(), local_node::serialize_log_grants(grants.open(home()).grants()));
  }
  // One call for each of the four steps; the plain list at the start made none.
  EXPECT_EQ(hub_calls, 4);
}

TEST_F(AuthorizedListing, AnEmptyListingWritesNoEmptyScope) {
  const local_node::HubNodeVerification empty{local_node::HubNodeVerification::Outcome::listed, {}};
  // A scope the file never had is not added.
  grant("other", kT0, std::string("x"), std::string("another-scope"));
  hub_answer = empty;
  EXPECT_EQ(list(true), Nodes{});
  EXPECT_EQ(grants.open(home()).grants().count(scope), 0u);
  // Checks the file as well as the memory, since an empty scope could be left behind in either.
  EXPECT_EQ(grant_file().find(scope), std::string::npos) << grant_file();
  // A scope whose nodes all went leaves the file; the other scope stays.
  node("n1", "one");
  hub_answer = {local_node::HubNodeVerification::Outcome::listed,
                {{"n1", std::nullopt, std::nullopt}}};
  now += 1;
  EXPECT_EQ(list(true), (Nodes{{"n1", "one"}}));
  EXPECT_NE(grant_file().find(scope), std::string::npos);
  hub_answer = empty;
  now += 1;
  EXPECT_EQ(list(true), Nodes{});
  EXPECT_EQ(grants.open(home()).grants().count(scope), 0u);
  EXPECT_EQ(grant_file().find(scope), std::string::npos) << grant_file();
  EXPECT_NE(grant_file().find("another-scope"), std::string::npos);
}

// The clock stands still throughout, so the first list is still fresh when the refresh runs. n2
// can appear only if refresh passes over the cache, and the last plain list shows that the new
// result replaced the old entry.
TEST_F(AuthorizedListing, RefreshRecomputesAtOnce) {
  node("n1", "one");
  grant("n1", kT0);
  EXPECT_EQ(list(), (Nodes{{"n1", "one"}}));
  node("n2", "two");
  hub_answer = {local_node::HubNodeVerification::Outcome::listed,
                {{"n1", std::nullopt, std::nullopt}, {"n2", std::nullopt, std::nullopt}}};
  EXPECT_EQ(list(true), (Nodes{{"n1", "one"}, {"n2", "two"}}));
  EXPECT_EQ(list(), (Nodes{{"n1", "one"}, {"n2", "two"}}));  // stored for reuse
}

TEST(AuthorizedNodeJson, KeyOrder) {
  EXPECT_EQ(authorized_node_json({"n1", "A"}).dump(), R"({"node_id":"n1","alias":"A"})");
}

}  // namespace
}  // namespace ravo::node_logs

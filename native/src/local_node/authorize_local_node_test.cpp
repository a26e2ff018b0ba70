/*
 * Runs authorize_local_node against a scripted fake Hub, a temporary home and a clock that the
 * test sets by hand. The tests compare the decision with the number of requests the Hub saw, the
 * grants in the cache and the text of the grant file, which together show whether an answer came
 * from the cache or the Hub and what was kept. The closing tests use the file reader and the cache
 * directly, without a Hub.
 */
#include "local_node/authorize_local_node.h"

#include "hub_http/hub_http_client.h"
#include "local_node/fake_hub_for_tests.h"
#include "local_node/node_identity.h"
#include "node/node_tree.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ravo::local_node {
namespace {

namespace fs = std::filesystem;
using Reply = testing::FakeHub::Reply;

constexpr std::uint64_t kT0 = 1'700'000'000;
const std::string kListed =
    R"({"nodes":[{"node_id":"n1","alias":"A1","config_path":"/p/config.json"}]})";

class AuthorizeLocalNode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ok());
    auto built = hub_http::HubHttpClient::build(hub_http::HubHttpClientConfig{});
    ASSERT_TRUE(built.ok());
    client = built.release_value();
    services.cache = &cache;
    // Reads the fixture's now at each call, so a test moves time by assigning it between two calls
    // to authorize.
    services.clock = [this] { return now; };
    // Sends real HTTP requests to the fake Hub, so status codes and JSON bodies pass through the
    // same verify_node_with_hub as in the program.
    services.verifier = [this](std::string_view server, std::string_view token,
                               std::optional<std::string_view> network, std::string_view node) {
      return verify_node_with_hub(
          server, token, network, node,
          [c = client](hub_http::HttpRequest r) { return c->send_blocking(std::move(r)); }, 1000);
    };
  }
  void TearDown() override { client->shutdown(); }

  NodeAccessDecision authorize(const std::string& token = "tok", const std::string& node = "n1",
                               std::optional<std::string> server = std::nullopt) {
    return authorize_local_node(server.value_or(hub.url()), token, node, std::nullopt,
                                home.home().native(), services);
  }
  std::size_t requests() const { return hub.seen().size(); }
  std::string grant_file() const {
    return ravo::testing::read_file(home.home() / ".ravo/app/local-log-grants.json");
  }
  // Returns a copy, because the access that opens the map ends with this statement.
  GrantMap grants() { return cache.open(home.home().native()).grants(); }
  // Must use the same server, token and absent network as authorize, or the key would name a
  // different scope.
  std::string scope(const std::string& token = "tok") {
    return access_scope_key(hub.url(), token, std::nullopt);
  }

  testing::FakeHub hub;
  standins::NodeTree home;
  std::shared_ptr<hub_http::HubHttpClient> client;
  GrantCache cache;
  AuthorizationServices services;
  std::uint64_t now = kT0;
};

TEST_F(AuthorizeLocalNode, ReuseWindow) {
  hub.script("tok", "n1", {200, kListed});
  auto first = authorize();
  EXPECT_TRUE(first.allowed);
  EXPECT_EQ(first.hub_config_path, "/p/config.json");
  EXPECT_EQ(requests(), 1u);
  // At an age of 30 the grant is reused and the count stays at 1; at 31 the Hub is asked and it
  // becomes 2.
  now = kT0 + 30;
  EXPECT_TRUE(authorize().allowed);
  EXPECT_EQ(requests(), 1u);
  now = kT0 + 31;
  EXPECT_TRUE(authorize().allowed);
  EXPECT_EQ(requests(), 2u);
}

TEST_F(AuthorizeLocalNode, FallbackWindowWhileTheHubFails) {
  hub.script("tok", "n1", {200, kListed});
  ASSERT_TRUE(authorize().allowed);
  hub.script("tok", "n1", {500, "{}"});
  now = kT0 + 604800;
  const auto kept = authorize();
  EXPECT_TRUE(kept.allowed);
  EXPECT_EQ(kept.hub_config_path, "/p/config.json");
  const std::string file = grant_file();
  EXPECT_NE(file.find("\"verified_at\":1700000000"), std::string::npos);  // rewritten unchanged
  // The failed call at kT0 + 604800 did not renew the grant, so one second later its age is 604801
  // and it no longer admits the node.
  now = kT0 + 604801;
  EXPECT_FALSE(authorize().allowed);
  // There is no stored grant for this node, so an unavailable Hub leaves nothing to fall back on.
  EXPECT_FALSE(authorize("tok", "never-listed").allowed);
  // A Hub that is down behaves the same.
  now = kT0 + 100;
  // An age of 100 would be well inside the fallback window, but this server URL gives another
  // scope, which holds no grant.
  EXPECT_TRUE(authorize("tok", "n1", std::string("http://127.0.0.1:1")).allowed == false);
}

TEST_F(AuthorizeLocalNode, DeniedRemovesTheWholeScopeOnly) {
  hub.script("tok", "*", {200, R"({"nodes":[{"node_id":"n1"},{"node_id":"n2"}]})"});
  hub.script("other", "*", {200, R"({"nodes":[{"node_id":"n1"}]})"});
  ASSERT_TRUE(authorize("tok", "n1").allowed);
  ASSERT_TRUE(authorize("tok", "n2").allowed);
  ASSERT_TRUE(authorize("other", "n1").allowed);
  hub.script("tok", "*", {401, "{}"});
  // Steps past the 30 second reuse; otherwise the stored grant would answer and the 401 would
  // never be seen.
  now += 31;
  EXPECT_FALSE(authorize("tok", "n1").allowed);
  const GrantMap after = grants();
  // The Hub was asked about n1 only, yet the grant of n2 is gone as well, since the scope is
  // erased as a whole.
  EXPECT_EQ(after.count(scope("tok")), 0u);
  EXPECT_EQ(after.at(scope("other")).count("n1"), 1u);
  EXPECT_EQ(grant_file().find(scope("tok")), std::string::npos);
}

TEST_F(AuthorizeLocalNode, ListedWithoutTheNodeLeavesNoEmptyScope) {
  // A scope the file never had is not added.
  hub.script("tok", "*", {200, R"({"nodes":[{"node_id":"n9"}]})"});
  EXPECT_FALSE(authorize().allowed);
  // A refusal is saved too, so the file exists with an empty scopes object.
  EXPECT_EQ(grant_file(), R"({"scopes":{}})");
  // A scope loses the node's grant and keeps its others.
  hub.script("tok", "*", {200, R"({"nodes":[{"node_id":"n1"},{"node_id":"n2"}]})"});
  ASSERT_TRUE(authorize("tok", "n1").allowed);
  ASSERT_TRUE(authorize("tok", "n2").allowed);
  hub.script("tok", "*", {200, R"({"nodes":[{"node_id":"n2"}]})"});
  now += 31;
  EXPECT_FALSE(authorize("tok", "n1").allowed);
  EXPECT_EQ(grants().at(scope()).count("n1"), 0u);
  EXPECT_EQ(grants().at(scope()).count("n2"), 1u);
  // A scope whose last grant goes leaves the file.
  hub.script("tok", "*", {200, R"({"nodes":[{"node_id":"n9"}]})"});
  // n2 was last verified at kT0, because an answer renews only the node that was asked about. Its
  // grant is 62 seconds old here, so the Hub is asked.
  now += 31;
  EXPECT_FALSE(authorize("tok", "n2").allowed);
  EXPECT_EQ(grants().count(scope()), 0u);
  EXPECT_EQ(grant_file(), R"({"scopes":{}})");
}

TEST_F(AuthorizeLocalNode, HubEntryWithoutValuesKeepsTheEarlierOnes) {
  hub.script("tok", "n1", {200, kListed});
  ASSERT_TRUE(authorize().allowed);
  // Empty and blank strings count as left out: the alias and path of the first answer stay, while
  // verified_at moves on to kT0 + 31.
  hub.script("tok", "n1", {200, R"({"nodes":[{"node_id":"n1","alias":"","config_path":"  "}]})"});
  now += 31;
  const auto decision = authorize();
  EXPECT_TRUE(decision.allowed);
  EXPECT_EQ(decision.hub_config_path, "/p/config.json");
  const GrantEntry entry = grants().at(scope()).at("n1");
  EXPECT_EQ(entry.alias, "A1");
  EXPECT_EQ(entry.verified_at, kT0 + 31);
}

TEST_F(AuthorizeLocalNode, BlankCredentialsTouchNothing) {
  hub.script("tok", "n1", {200, kListed});
  ASSERT_TRUE(authorize().allowed);
  // Removed so that a save made by either blank call would show up as a new file.
  fs::remove(home.home() / ".ravo/app/local-log-grants.json");
  EXPECT_FALSE(authorize("  ").allowed);
  EXPECT_FALSE(authorize("tok", "n1", std::string(" \t")).allowed);
  EXPECT_FALSE(fs::exists(home.home() / ".ravo/app/local-log-grants.json"));
  EXPECT_EQ(requests(), 1u);
}

TEST_F(AuthorizeLocalNode, FileIsPrivateAndCompact) {
  hub.script("tok", "n1", {200, kListed});
  ASSERT_TRUE(authorize().allowed);
  struct stat file {
  }, dir{};
  ASSERT_EQ(::stat((home.home() / ".ravo/app/local-log-grants.json").c_str(), &file), 0);
  ASSERT_EQ(::stat((home.home() / ".ravo/app").c_str(), &dir), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
  // Compares the whole text, so the order of the keys and the lack of spaces are pinned along with
  // the values.
  EXPECT_EQ(grant_file(), "{\"scopes\":{\"" + scope() +
                              "\":{\"n1\":{\"verified_at\":1700000000,\"alias\":\"A1\","
                              "\"hub_config_path\":\"/p/config.json\"}}}}");
}

TEST_F(AuthorizeLocalNode, LoadedOnceFromTheFile) {
  const std::string path = (home.home() / ".ravo/app/local-log-grants.json").native();
  fs::create_directories(home.home() / ".ravo/app");
  GrantMap stored;
  stored[scope()]["n1"] =
      GrantEntry{kT0 + 100, std::nullopt, "/hint/config.json"};  // in the future
  // Written before the first authorize, because the cache reads the file once and later works from
  // memory.
  write_log_grants(path, stored);
  const auto decision = authorize();  // age 0: reused without asking
  EXPECT_TRUE(decision.allowed);
  EXPECT_EQ(decision.hub_config_path, "/hint/config.json");
  EXPECT_EQ(requests(), 0u);
  fs::remove(path);
  EXPECT_TRUE(authorize().allowed);  // the file is not read again
}

TEST(ReadLogGrants, UnusableFilesGiveAnEmptyMap) {
  ravo::testing::TempDir dir;
  const std::string path = (dir / "g.json").native();
  const std::string entry = R"({"verified_at":5,"alias":null})";
  struct Case {
    const char* name;
    std::string text;
    // True when some grant must be read; for the others the map must be empty, not partly filled.
    bool usable;
  } cases[] = {
      {"valid", R"({"scopes":{"s":{"n":)" + entry + "}}} \n", true},
      {"unknown keys", R"({"x":1,"scopes":{"s":{"n":{"verified_at":5,"y":[]}}}})", true},
      {"trailing comma", R"({"scopes":{"s":{"n":)" + entry + "}},}", false},
      {"no scopes", R"({"other":{}})", false},
      {"no verified_at", R"({"scopes":{"s":{"n":{"alias":"a"}}}})", false},
      {"negative", R"({"scopes":{"s":{"n":{"verified_at":-1}}}})", false},
      {"float", R"({"scopes":{"s":{"n":{"verified_at":1.0}}}})", false},
      {"alias number", R"({"scopes":{"s":{"n":{"verified_at":1,"alias":3}}}})", false},
      {"repeated key", R"({"scopes":{"s":{"n":{"verified_at":1,"verified_at":2}}}})", false},
      {"repeated scopes", R"({"scopes":{},"scopes":{}})", false},
      {"oversized", R"({"scopes":{},"pad":")" + std::string(262145, 'x') + "\"}", false},
  };
  for (const auto& c : cases) {
    ravo::testing::write_file(path, c.text);
    EXPECT_EQ(!read_log_grants(path).empty(), c.usable) << c.name;
  }
  // The largest unsigned 64-bit value has to come back exactly, which it would not after passing
  // through a double.
  ravo::testing::write_file(path, R"({"scopes":{"s":{"n":{"verified_at":18446744073709551615}}}})");
  EXPECT_EQ(read_log_grants(path).at("s").at("n").verified_at, 18446744073709551615ULL);
  EXPECT_TRUE(read_log_grants((dir / "missing.json").native()).empty());
}

TEST(GrantCache, PoisonedLockIsUsedAsItIs) {
  GrantCache cache;
  try {
    // The throw ends this access by unwinding. The grant added before it must stay in the map, and
    // the next open must neither block nor fail.
    auto access = cache.open(std::nullopt);
    access.grants()["s"]["n"] = GrantEntry{1, std::nullopt, std::nullopt};
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(cache.open(std::nullopt).grants().at("s").count("n"), 1u);
}

}  // namespace
}  // namespace ravo::local_node

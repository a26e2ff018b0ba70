/*
 * Tests the Hub check with a real HTTP client talking to a FakeHub on the loopback address, and
 * the URL builder by itself. The fixture's tests call verify and compare the outcome; where the
 * request matters, they also read the log of the fake Hub. An empty log shows that a call was
 * refused before sending.
 */
#include "local_node/hub_node_verification.h"

#include "hub_http/hub_http_client.h"
#include "local_node/fake_hub_for_tests.h"

#include <gtest/gtest.h>

namespace ravo::local_node {
namespace {

using Outcome = HubNodeVerification::Outcome;

// Each test gets its own hub and client. TearDown shuts the client down while the hub is still
// running, since members are destroyed only afterwards.
class VerifyNodeWithHub : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = hub_http::HubHttpClient::build(hub_http::HubHttpClientConfig{});
    ASSERT_TRUE(built.ok()) << built.error();
    client = built.release_value();
    // The lambda holds its own shared_ptr, so the transport keeps this client alive and does not
    // use the shared one.
    transport = [c = client](hub_http::HttpRequest r) { return c->send_blocking(std::move(r)); };
  }
  void TearDown() override { client->shutdown(); }

  HubNodeVerification verify(const std::string& server, const std::string& token,
                             std::optional<std::string_view> network = std::nullopt,
                             std::optional<std::string_view> node = "n-1", long timeout_ms = 2000) {
    return verify_node_with_hub(server, token, network, node, transport, timeout_ms);
  }

  testing::FakeHub hub;
  std::shared_ptr<hub_http::HubHttpClient> client;
  HubTransport transport;
};

TEST_F(VerifyNodeWithHub, RequestShape) {
  hub.script("tok", "n-1",
             {200, R"({"nodes":[{"node_id":" n-1 ","alias":" A ","config_path":""}]})"});
  // The untidy input checks several rules at once: three slashes shrink to one, the token loses
  // its spaces, and the space inside "net 1" is kept and sent as a plus.
  const auto answer = verify(hub.url("/prefix///"), "  tok ", "net 1", "n-1");
  ASSERT_EQ(answer.outcome, Outcome::listed);
  ASSERT_EQ(answer.nodes.size(), 1u);
  EXPECT_EQ(answer.nodes[0].node_id, "n-1");
  EXPECT_EQ(answer.nodes[0].alias, "A");
  EXPECT_EQ(answer.nodes[0].config_path, std::nullopt);
  const auto seen = hub.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/prefix/api/nodes?light=1&network_id=net+1&node_id=n-1");
  EXPECT_EQ(seen[0].authorization, "Bearer tok");
  EXPECT_EQ(seen[0].accept, "application/json");

  // Without network and node only light=1; blanks count as absent.
  (void)verify(hub.url(), "tok", "  ", std::nullopt);
  EXPECT_EQ(hub.seen().back().target, "/api/nodes?light=1");
}

TEST_F(VerifyNodeWithHub, RefusedBeforeSending) {
  EXPECT_EQ(verify(hub.url(), "   ").outcome, Outcome::denied);
  EXPECT_EQ(verify("ftp://h", "tok").outcome, Outcome::denied);
  EXPECT_EQ(verify("localhost:3000", "tok").outcome, Outcome::denied);  // scheme "localhost"
  EXPECT_EQ(verify("not a url", "tok").outcome, Outcome::unavailable);
  EXPECT_EQ(verify(hub.url(), "to\nk").outcome, Outcome::unavailable);
  // Only the first and last calls name this hub, so the empty log shows that neither the blank
  // token nor the one with a newline was sent.
  EXPECT_TRUE(hub.seen().empty());
}

TEST_F(VerifyNodeWithHub, AnswerClassification) {
  using Reply = testing::FakeHub::Reply;
  // `entries` is the number of nodes expected after unusable ones are dropped.
  struct Case {
    const char* name;
    Reply reply;
    Outcome outcome;
    std::size_t entries;
  } cases[] = {
      {"401", {401, "{}"}, Outcome::denied, 0},
      {"403", {403, R"({"nodes":[{"node_id":"n-1"}]})"}, Outcome::denied, 0},
      {"404", {404, "{}"}, Outcome::unavailable, 0},
      {"500", {500, R"({"nodes":[]})"}, Outcome::unavailable, 0},
      {"empty object", {200, "{}"}, Outcome::unavailable, 0},
      {"nodes object", {200, R"({"nodes":{}})"}, Outcome::unavailable, 0},
      {"no nodes", {200, R"({"other":1})"}, Outcome::unavailable, 0},
      {"not json", {200, "<html>"}, Outcome::unavailable, 0},
      {"array", {200, "[]"}, Outcome::unavailable, 0},
      {"too slow", {200, R"({"nodes":[]})", 1500}, Outcome::unavailable, 0},
      {"empty list", {200, R"({"nodes":[]})"}, Outcome::listed, 0},
      {"skips unusable",
       {201, R"({"nodes":[1,{"node_id":"  "},{"node_id":5},{"node_id":"b","alias":7}]})"},
       Outcome::listed,
       1},
  };
  // Each turn replaces the "*" reply, so a case sees only its own. The 500 ms timeout lies below
  // the 1500 ms delay of "too slow", whose body would otherwise count as listed.
  for (const auto& c : cases) {
    hub.script("tok", "*", c.reply);
    const auto answer = verify(hub.url(), "tok", std::nullopt, "n-1", 500);
    EXPECT_EQ(answer.outcome, c.outcome) << c.name;
    EXPECT_EQ(answer.nodes.size(), c.entries) << c.name;
    // Only "skips unusable" expects an entry. Of its four elements the number, the blank id and
    // the numeric id are dropped; "b" stays, and its alias 7 becomes none as it is not a string.
    if (c.entries == 1) {
      EXPECT_EQ(answer.nodes[0].alias, std::nullopt) << c.name;
    }
  }
  // A Hub that is not there.
  const std::string gone = hub.url();
  // Relies on nothing listening on port 1 of this machine.
  EXPECT_EQ(verify("http://127.0.0.1:1", "tok").outcome, Outcome::unavailable);
}

TEST(HubNodesUrl, Resolution) {
  EXPECT_EQ(hub_nodes_url("http://h:1/prefix///", std::nullopt, std::nullopt),
            "http://h:1/prefix/api/nodes?light=1");
  // The slash added to the base lands in the fragment, so the path stays "/a/b" and resolving
  // replaces "b". The old query and fragment are gone from the result.
  EXPECT_EQ(hub_nodes_url(" https://h/a/b?q=1#f ", "n", "x/y"),
            "https://h/a/api/nodes?light=1&network_id=n&node_id=x%2Fy");
  EXPECT_EQ(hub_nodes_url("http://h", std::nullopt, "a&b=c"),
            "http://h/api/nodes?light=1&node_id=a%26b%3Dc");
  // Nothing is left once the slashes are stripped, so there is no base to parse.
  EXPECT_EQ(hub_nodes_url("///", std::nullopt, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace ravo::local_node

// The node-file commands reach a node only through the Hub it is bound to.
#include "local_node_fs/file_commands.h"
#include "local_node_fs/hostile_workdir_for_tests.h"
#include "local_node_fs/reply_index.h"
#include "local_node_fs/resource_command.h"
#include "local_node_fs/staging.h"

#include "hub_http/hub_http_client.h"
#include "local_node/authorize_local_node.h"
#include "local_node/fake_hub_for_tests.h"
#include "local_node/locate_local_node.h"
#include "node/node_tree.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

namespace ravo::local_node_fs {
namespace {

// Both hubs return this same listing, so the listing cannot be what separates them.
const std::string kListed = R"({"nodes":[{"node_id":"n1","alias":"A"}]})";

// Runs the commands with the real authorization and location code against two fake hubs. Node n1
// is listed by both, but its config names hub_a alone. The remaining services stay fakes, so the
// opener only records.
class HubBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.ok());
    auto built = hub_http::HubHttpClient::build(hub_http::HubHttpClientConfig{});
    ASSERT_TRUE(built.ok());
    client = built.release_value();
    hub_a.script("tok-a", "n1", {200, kListed, 0});
    hub_b.script("tok-b", "n1", {200, kListed, 0});
    workdir = tree.home() / "work";
    std::filesystem::create_directories(workdir);
    ravo::testing::write_file(workdir / "a.txt", "A");
    const auto dir = tree.make_node_dir(standins::NodePlace::nodes, "n1");
    // This hub entry is the binding under test: it holds the address of hub_a, never that of
    // hub_b.
    tree.write_config(dir,
                      {{"node_id", "n1"}, {"hub", hub_a.url()}, {"workdir", workdir.native()}});

    auth.cache = &grants;
    auth.clock = [] { return std::uint64_t{1'700'000'000}; };
    auth.verifier = [this](std::string_view server, std::string_view token,
                           std::optional<std::string_view> network, std::string_view node) {
      // The lambda holds its own shared_ptr copy of the client, so the client lives as long as the
      // request function does.
      return local_node::verify_node_with_hub(
          server, token, network, node,
          [c = client](hub_http::HttpRequest r) { return c->send_blocking(std::move(r)); }, 2000);
    };
    fake.home = tree.home().native();
    // Replaces the fake decision, so fake.allow has no effect here. Passing auth keeps grants in
    // this fixture's cache and uses its fixed clock.
    fake.services.authorize =
        [this](std::string_view server, std::string_view token, std::string_view node,
               const std::optional<std::string>& network, const std::optional<std::string>& home) {
          return local_node::authorize_local_node(server, token, node, network, home, auth);
        };
    // The real lookup takes the place of fake.node, so the node must be found through the tree
    // built above.
    fake.services.locate = local_node::locate_local_node;
  }
  void TearDown() override { client->shutdown(); }

  // Whether each of the commands reached the node for this session.
  std::vector<bool> reached(const std::string& server, const std::string& token) {
    LocalNodeFilePathRequest path{"n1", server, token, std::nullopt, "a.txt", std::nullopt};
    ReadLocalReplyIndexRequest index{"n1", server, token, std::nullopt, std::nullopt};
    StageLocalAttachmentRequest stage;
    stage.node_id = "n1";
    stage.server_url = server;
    stage.token = token;
    stage.file_name = "up.txt";
    stage.bytes_base64 = "QQ==";
    const LocalNodeResourceRequest resource =
        ListFilesRequest{"n1", server, token, std::nullopt, ""};
    // Braced initializers are evaluated left to right, so the commands run in this order and each
    // position belongs to one command. The flags tell whether the node was matched, not whether
    // the operation succeeded.
    return {
        reveal_local_node_file(path, fake.services).matched,
        open_local_node_file(path, fake.services).matched,
        read_local_node_binary(path, fake.services).matched,
        read_local_node_reply_attachments(index, fake.services).matched,
        stage_local_node_attachment(stage, fake.services).matched,
        run_node_resource_op(resource, fake.services)["matched"].get<bool>(),
    };
  }

  local_node::testing::FakeHub hub_a;
  local_node::testing::FakeHub hub_b;
  standins::NodeTree tree;
  std::filesystem::path workdir;
  std::shared_ptr<hub_http::HubHttpClient> client;
  local_node::GrantCache grants;
  local_node::AuthorizationServices auth;
  testing::FakeServices fake;
};

TEST_F(HubBinding, AnotherHubListingTheNodeDoesNotReachIt) {
  // tok-b is valid at hub_b and n1 is in its listing, yet all six commands must miss because the
  // config names the other hub.
  EXPECT_EQ(reached(hub_b.url(), "tok-b"), std::vector<bool>(6, false));
  // The positive control: with the bound hub the same six requests match, so the misses are not
  // due to malformed requests.
  EXPECT_EQ(reached(hub_a.url(), "tok-a"), std::vector<bool>(6, true));
  // One reveal after two rounds means that the refused round never got as far as the opener.
  EXPECT_EQ(fake.opener.revealed().size(), 1u);
  // Runs after tok-a was admitted, so it also shows that a grant cached for one token does not
  // admit another at the same hub.
  EXPECT_EQ(reached(hub_a.url(), "unknown-token"), std::vector<bool>(6, false));
}

}  // namespace
}  // namespace ravo::local_node_fs

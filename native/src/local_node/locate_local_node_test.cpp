/*
 * Builds small node directories on disk and checks which of them locate_local_node accepts, then
 * tests some of the storage and secret helpers on their own. Most location tests write a node,
 * change one thing, and ask again, so an expected refusal sits next to an expected success that
 * differs in one respect. Several steps depend on the state left by the step before, so their
 * order within a test matters. Node directories are compared in canonical form because the reader
 * returns them that way.
 */
#include "local_node/locate_local_node.h"

#include "local_node/node_config_reader.h"
#include "local_node/node_secret_values.h"
#include "node/node_tree.h"
#include "storage/file_read.h"
#include "storage/path_has_no_symlinks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ravo::local_node {
namespace {

namespace fs = std::filesystem;
using standins::LogsKind;
using standins::NodePlace;
using standins::NodeTree;

// The port is part of the origin, so a configuration naming port 3001 or 80 belongs to another
// Hub.
constexpr const char* kHub = "http://127.0.0.1:3000";

// Every test gets its own fixture object and with it its own tree, so nodes written by one test
// are not seen through another test's lookup.
class LocateLocalNode : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tree.ok()); }

  // The defaults describe a session on kHub without a network. The tree serves as the home
  // directory, and the process's own user id lets files created by the test pass the ownership
  // check.
  NodeLookup lookup(std::optional<std::string> server = std::string(kHub),
                    std::optional<std::string> network = std::nullopt) const {
    return NodeLookup{HubSession{std::move(server), std::move(network)}, tree.home().native(),
                      ::geteuid()};
  }
  // Writes a configuration that the default lookup accepts. Keys in `extra` are merged last and at
  // the top level only, so an `extra` holding "hub" replaces kHub.
  fs::path node(NodePlace place, const std::string& dir, const std::string& id,
                nlohmann::json extra = nlohmann::json::object()) {
    fs::path node_dir = tree.make_node_dir(place, dir);
    nlohmann::json config = {{"node_id", id}, {"hub", kHub}};
    config.update(extra);
    tree.write_config(node_dir, config);
    return node_dir;
  }
  // Reduces a lookup to the node directory, or to none when nothing was accepted. Tests that need
  // the logs, alias or secrets call locate_local_node directly.
  std::optional<fs::path> found(const std::string& id,
                                std::optional<std::string> hint = std::nullopt,
                                const NodeLookup* with = nullptr) {
    const auto info = locate_local_node(id, hint, with ? *with : lookup());
    if (!info) return std::nullopt;
    return info->node_dir;
  }

  NodeTree tree;
};

// The same id exists in three places at once, and removing the winner uncovers the next one. This
// shows the order of the places, not just that each is searched.
TEST_F(LocateLocalNode, PlacesInPriorityOrder) {
  const fs::path in_nodes = node(NodePlace::nodes, "n1", "n1");
  const fs::path in_daemon = node(NodePlace::daemon, "n1", "n1");
  const fs::path in_daemon_home = node(NodePlace::daemon_home, "n1", "n1");
  // fs::canonical throws for a path that does not exist, so each expectation has to run before its
  // directory is removed.
  EXPECT_EQ(found("n1"), fs::canonical(in_nodes));
  fs::remove_all(in_nodes);
  EXPECT_EQ(found("n1"), fs::canonical(in_daemon));
  fs::remove_all(in_daemon);
  EXPECT_EQ(found("n1"), fs::canonical(in_daemon_home));
  fs::remove_all(in_daemon_home);
  EXPECT_EQ(found("n1"), std::nullopt);
  // The .ravo directory becomes a node itself only after the lookup above has shown that the other
  // places are empty.
  tree.write_config(tree.ravo_dir(), {{"node_id", "n1"}, {"hub", kHub}});
  EXPECT_EQ(found("n1"), fs::canonical(tree.ravo_dir()));
}

// A node whose directory name differs from its id is still found by listing the place. Once a
// directory named after the id exists too, it wins although both configurations match.
TEST_F(LocateLocalNode, DirectCandidateThenListing) {
  const fs::path named = node(NodePlace::nodes, "other-name", "n1");
  EXPECT_EQ(found("n1"), fs::canonical(named));
  const fs::path direct = node(NodePlace::nodes, "n1", "n1");
  EXPECT_EQ(found("n1"), fs::canonical(direct));
  EXPECT_EQ(found(" n1 "), fs::canonical(direct));  // the id is validated and trimmed
  EXPECT_EQ(found("../n1"), std::nullopt);
}

// Each link is undone before the next is made, so a refusal can only come from the link just
// created. replace_with_symlink leaves the original beside it with ".real" appended, which is what
// the renames put back.
TEST_F(LocateLocalNode, SymbolicLinksInThePlaces) {
  node(NodePlace::nodes, "n1", "n1");
  NodeTree::replace_with_symlink(tree.ravo_dir() / "nodes");
  EXPECT_EQ(found("n1"), std::nullopt);  // a linked nodes directory is skipped
  fs::remove(tree.ravo_dir() / "nodes");
  fs::rename(tree.ravo_dir() / "nodes.real", tree.ravo_dir() / "nodes");
  // Proves the node is whole again; otherwise the refusals that follow could come from a bad
  // restore.
  EXPECT_NE(found("n1"), std::nullopt);

  // Nor a node directory linked to one outside the place.
  fs::rename(tree.ravo_dir() / "nodes" / "n1", tree.home() / "outside-n1");
  fs::create_directory_symlink(tree.home() / "outside-n1", tree.ravo_dir() / "nodes" / "n1");
  EXPECT_EQ(found("n1"), std::nullopt);
  fs::remove(tree.ravo_dir() / "nodes" / "n1");
  fs::rename(tree.home() / "outside-n1", tree.ravo_dir() / "nodes" / "n1");

  NodeTree::replace_with_symlink(tree.ravo_dir() / "nodes" / "n1" / "config.json");
  EXPECT_EQ(found("n1"), std::nullopt);  // nor a linked config.json
}

// The link stands above every place in the home directory, so a valid node beneath it is not
// reached.
TEST_F(LocateLocalNode, LinkedRavoGivesNone) {
  node(NodePlace::nodes, "n1", "n1");
  NodeTree::replace_with_symlink(tree.ravo_dir());
  EXPECT_EQ(found("n1"), std::nullopt);
  fs::remove(tree.ravo_dir());
  fs::rename(tree.home() / ".ravo.real", tree.ravo_dir());
}

// The reported path may lie outside the home directory, and blanks around it are ignored. It must
// still have the expected shape, even where the configuration in it would match.
TEST_F(LocateLocalNode, HubReportedPath) {
  NodeTree outside;  // another short directory in /tmp
  const fs::path hinted = outside.make_hint_node_dir(outside.home(), "d");
  tree.write_config(hinted, {{"node_id", "n1"}, {"hub", kHub}});
  const std::string hint = (hinted / "config.json").native();
  EXPECT_EQ(found("n1", "  " + hint + " "), fs::canonical(hinted));

  // Without the .ravo level, with another file name, relative: ignored.
  const fs::path bare = outside.home() / "nodes" / "d";
  fs::create_directories(bare);
  tree.write_config(bare, {{"node_id", "n1"}, {"hub", kHub}});
  EXPECT_EQ(found("n1", (bare / "config.json").native()), std::nullopt);
  EXPECT_EQ(found("n1", (hinted / "other.json").native()), std::nullopt);
  EXPECT_EQ(found("n1", "tmp/x/.ravo/config.json"), std::nullopt);

  // Without a home, only the hint can find the node.
  NodeLookup homeless = lookup();
  // The places in the home directory drop out without a home. The node written below would be
  // found by the default lookup, yet it stays unseen here.
  homeless.home.reset();
  EXPECT_EQ(found("n1", hint, &homeless), fs::canonical(hinted));
  node(NodePlace::nodes, "n1", "n1");
  EXPECT_EQ(found("n1", std::nullopt, &homeless), std::nullopt);
}

// Runs one node through different Hub and network keys. A Hub key that is present and not null
// must match, so an empty "hub" refuses the node even though "hub_url" is right, and a foreign
// "url" does the same.
TEST_F(LocateLocalNode, HubBinding) {
  const fs::path dir = node(NodePlace::nodes, "n1", "n1");
  struct Case {
    const char* name;
    nlohmann::json config;
    std::optional<std::string> network;
    bool accepted;
  } cases[] = {
      {"origin normalised", {{"hub", "HTTP://127.0.0.1:3000/path"}}, std::nullopt, true},
      {"default port", {{"hub", "http://localhost:80"}, {"hub_url", nullptr}}, std::nullopt, false},
      {"other port", {{"hub", "http://127.0.0.1:3001"}}, std::nullopt, false},
      {"empty hub", {{"hub", ""}, {"hub_url", kHub}}, std::nullopt, false},
      {"url elsewhere", {{"hub_url", kHub}, {"url", "http://other"}}, std::nullopt, false},
      {"no hub key", nlohmann::json::object(), std::nullopt, false},
      {"network agrees", {{"hub", kHub}, {"network_id", " net "}}, "net", true},
      {"network missing", {{"hub", kHub}, {"network_id", "net"}}, std::nullopt, false},
      {"session network only", {{"hub", kHub}}, "net", false},
      {"network wrong type", {{"hub", kHub}, {"network_id", 5}}, std::nullopt, false},
  };
  // Each case starts from the id alone, so the kHub entry written by node() cannot help a case
  // that leaves the Hub out.
  for (const auto& c : cases) {
    nlohmann::json config = {{"node_id", "n1"}};
    config.update(c.config);
    tree.write_config(dir, config);
    // The lookup is a temporary that lives until the end of the full expression, so its address
    // stays valid during the call but must not be kept.
    EXPECT_EQ(found("n1", std::nullopt, &(const NodeLookup&)lookup(kHub, c.network)).has_value(),
              c.accepted)
        << c.name;
  }
  // An empty session matches every node of that id.
  tree.write_config(dir, {{"node_id", "n1"}});
  // Without a server address the Hub comparison is skipped entirely, so a configuration with no
  // Hub key passes.
  const NodeLookup any = lookup(std::nullopt);
  EXPECT_NE(found("n1", std::nullopt, &any), std::nullopt);
}

// Follows one node while its local-ipc.json changes. The record can supply a Hub that the
// configuration does not name, and can also refuse a node whose configuration does name it.
TEST_F(LocateLocalNode, DiscoveryRecordDecidesTheBinding) {
  const fs::path dir = tree.make_node_dir(NodePlace::nodes, "n1");
  tree.write_config(dir, {{"node_id", "n1"}});
  EXPECT_EQ(found("n1"), std::nullopt);  // no Hub key, no record
  tree.write_record(dir, {{"hub_url_origin", kHub}});
  EXPECT_NE(found("n1"), std::nullopt);
  tree.write_record(dir, {{"hub_url_origin", kHub}, {"network_id", "net"}});
  EXPECT_EQ(found("n1"), std::nullopt);  // the record's network refuses a session without one
  EXPECT_NE(found("n1", std::nullopt, &(const NodeLookup&)lookup(kHub, "net")), std::nullopt);
  // The record overrides a configuration that names the Hub.
  tree.write_config(dir, {{"node_id", "n1"}, {"hub", kHub}});
  tree.write_record(dir, {{"hub_url_origin", "http://other"}});
  EXPECT_EQ(found("n1"), std::nullopt);
  // The origin is right again here, so the differing id in the record is the only cause of the
  // refusal.
  tree.write_record(dir, {{"hub_url_origin", kHub}, {"node_id", "n2"}});
  EXPECT_EQ(found("n1"), std::nullopt);
}

// Covers the id, the JSON syntax and the logs entry. The second configuration is refused for its
// trailing comma.
TEST_F(LocateLocalNode, NodeRecordChecks) {
  const fs::path dir = node(NodePlace::nodes, "n1", "n1");
  tree.write_config(dir, {{"node_id", " n1 "}, {"hub", kHub}});
  EXPECT_EQ(found("n1"), std::nullopt);  // the id is compared untrimmed
  tree.write_config_text(dir, "{\"node_id\":\"n1\",\"hub\":\"" + std::string(kHub) + "\",}");
  EXPECT_EQ(found("n1"), std::nullopt);

  // A valid configuration comes back first, so the next two refusals are due to "logs" alone.
  tree.write_config(dir, {{"node_id", "n1"}, {"hub", kHub}});
  tree.make_logs(dir, LogsKind::file);
  EXPECT_EQ(found("n1"), std::nullopt);
  fs::remove(dir / "logs");
  tree.make_logs(dir, LogsKind::symlink_to_directory);
  EXPECT_EQ(found("n1"), std::nullopt);
  fs::remove(dir / "logs");
  tree.make_logs(dir, LogsKind::directory);
  const auto info = locate_local_node("n1", std::nullopt, lookup());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->logs_dir, fs::canonical(dir) / "logs");
  EXPECT_EQ(info->root, fs::canonical(tree.ravo_dir() / "nodes"));
  EXPECT_EQ(info->workdir, std::nullopt);  // never the home directory itself
}

// Raising the expected user id by one makes the test's own files look foreign without needing
// another account. Mode 0620 adds group write and 0707 adds write for others; either one is enough
// to refuse.
TEST_F(LocateLocalNode, OwnershipAndWritableFiles) {
  const fs::path dir = node(NodePlace::nodes, "n1", "n1");
  NodeLookup other = lookup();
  other.euid = ::geteuid() + 1;
  EXPECT_EQ(found("n1", std::nullopt, &other), std::nullopt);
  ::chmod((dir / "config.json").c_str(), 0620);
  EXPECT_EQ(found("n1"), std::nullopt);
  ::chmod((dir / "config.json").c_str(), 0600);
  ::chmod(dir.c_str(), 0707);
  EXPECT_EQ(found("n1"), std::nullopt);
  ::chmod(dir.c_str(), 0700);
  // With both modes restored the node is accepted, which ties the refusals above to the permission
  // bits.
  EXPECT_NE(found("n1"), std::nullopt);
}

// The blank "agent" falls through to "adapter", and the relative "workdir" falls through to the
// trimmed "cwd". Values of five characters, "short" and "12345", are left out of the secrets.
TEST_F(LocateLocalNode, AliasRuntimeWorkdirAndSecrets) {
  NodeTree outside;
  const fs::path work = outside.home() / "work";
  fs::create_directory(work);
  const fs::path dir = node(NodePlace::nodes, "n1", "n1",
                            {{"alias", "  My node "},
                             {"agent", " "},
                             {"adapter", " codex "},
                             {"workdir", "relative/dir"},
                             {"cwd", " " + work.native() + " "},
                             {"token", "tok-123456"},
                             {"apiKey", "short"},
                             {"nested", {{"db", {{"password", "pw-nested-1"}}}}},
                             {"list", {"array-secret-1"}}});
  tree.write_secrets_env(dir,
                         "# comment\nexport A='abcdef'\nB=abcdef\nC=\"abcdef\"\nD=12345\nnoequals\n"
                         "E = \"  spaced-value \" \r\n");
  const auto info = locate_local_node("n1", std::nullopt, lookup());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->alias, "My node");
  EXPECT_EQ(info->runtime, "codex");
  EXPECT_EQ(info->workdir, fs::canonical(work));
  // Longest first: 15, 11, 10 and 6 characters. A, B and C all give "abcdef", which appears once,
  // and blanks inside the quotes of E are kept while those outside are dropped.
  const std::vector<std::string> expected = {"  spaced-value ", "pw-nested-1", "tok-123456",
                                             "abcdef"};
  EXPECT_EQ(info->secret_values, expected);
}

// No working directory is configured, so it is derived from the node's position. It is accepted
// because that directory is not the home of this lookup.
TEST_F(LocateLocalNode, DerivedWorkdirOutsideHome) {
  NodeTree outside;
  const fs::path hinted = outside.make_hint_node_dir(outside.home(), "d");
  tree.write_config(hinted, {{"node_id", "n1"}, {"hub", kHub}});
  const auto info = locate_local_node("n1", (hinted / "config.json").native(), lookup());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->workdir, fs::canonical(outside.home()));
}

// The eight-character value comes first, equal lengths follow in alphabetical order, the repeated
// value appears once, and the five-character one is dropped.
TEST(SecretValues, OrderAndDuplicates) {
  EXPECT_EQ(finalize_secret_values({"bbbbbb", "aaaaaa", "cccccccc", "bbbbbb", "12345"}),
            (std::vector<std::string>{"cccccccc", "aaaaaa", "bbbbbb"}));
}

// A "." component and a trailing slash are tolerated, while relative and nonexistent paths are
// refused.
TEST(PathHasNoSymlinks, Rules) {
  NodeTree tree;
  const fs::path file = tree.home() / "f";
  standins::write_private_file(file, "x");
  EXPECT_TRUE(storage::path_has_no_symlinks(file));
  EXPECT_TRUE(storage::path_has_no_symlinks(tree.home() / "." / "f"));
  EXPECT_TRUE(storage::path_has_no_symlinks(tree.home().native() + "/"));
  EXPECT_FALSE(storage::path_has_no_symlinks(tree.home() / "missing"));
  EXPECT_FALSE(storage::path_has_no_symlinks(tree.home() / "x" / ".." / "f"));
  EXPECT_FALSE(storage::path_has_no_symlinks("relative/path"));
  fs::create_symlink(file, tree.home() / "link");
  EXPECT_FALSE(storage::path_has_no_symlinks(tree.home() / "link"));
  // A trailing "/" must not make the walk follow the final link.
  fs::create_directory_symlink(tree.home(), tree.home() / "dirlink");
  EXPECT_FALSE(storage::path_has_no_symlinks(tree.home().native() + "/dirlink/"));
  EXPECT_TRUE(storage::path_has_no_symlinks("/tmp"));
}

// The limit counts bytes and is inclusive: "héllo" has five letters but six bytes, so 6 accepts it
// and 5 does not.
TEST(ReadTextFileLimited, RegularUtf8WithinLimit) {
  NodeTree tree;
  const fs::path file = tree.home() / "f";
  standins::write_private_file(file, "héllo");
  EXPECT_EQ(storage::read_text_file_limited(file.native(), 6), "héllo");
  EXPECT_EQ(storage::read_text_file_limited(file.native(), 5), std::nullopt);
  standins::write_private_file(file, "\xff");
  EXPECT_EQ(storage::read_text_file_limited(file.native(), 10), std::nullopt);
  fs::create_symlink(file, tree.home() / "link");
  EXPECT_EQ(storage::read_text_file_limited((tree.home() / "link").native(), 10), std::nullopt);
  // Opening a FIFO for reading normally blocks until a writer appears, so this also checks that
  // the reader returns at all.
  ASSERT_EQ(::mkfifo((tree.home() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(storage::read_text_file_limited((tree.home() / "fifo").native(), 10), std::nullopt);
  EXPECT_EQ(storage::read_text_file_limited(tree.home().native(), 10), std::nullopt);
}

}  // namespace
}  // namespace ravo::local_node

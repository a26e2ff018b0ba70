/*
 * Publishes a valid record and a listening socket in a temporary home, spoils one thing at a time,
 * and compares the refusal code, or the message where codes are shared or a mode is printed.
 * Because the first failing check decides the result, a test has to leave everything checked
 * earlier intact for the refusal it expects to be reached. The last test calls the record reader
 * alone, for number ranges and forms.
 */
#include "local_node/discover_local_ipc.h"

#include "local_node/discovery_record.h"
#include "node/node_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace ravo::local_node {
namespace {

namespace fs = std::filesystem;
using standins::NodePlace;
using standins::NodeTree;

constexpr const char* kHub = "http://127.0.0.1:3000";
constexpr const char* kNodeId = "n1";

class DiscoverLocalIpc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.ok());
    node_dir = tree.make_node_dir(NodePlace::nodes, kNodeId);
    ASSERT_TRUE(tree.listen_socket(kNodeId).ok());
    // Built after the socket is listening, because the record has to carry that socket's device
    // and inode.
    record = tree.default_record(kNodeId, kHub);
  }

  // Changes to record reach the disk only through this call, so a test has to publish again after
  // editing it.
  void publish() { tree.write_record(node_dir, record); }

  // The euid is a parameter so that a test can pose as another user without being root.
  DiscoveryOutcome discover(const std::string& server = kHub,
                            const std::optional<std::string>& network = std::nullopt,
                            uid_t euid = ::geteuid()) {
    return discover_local_ipc(node_dir, tree.home().native(), kNodeId, server, network, euid);
  }

  // Gives "ok" for an endpoint, so that tables can hold passes and refusals in one string column.
  static std::string code_of(const DiscoveryOutcome& outcome) {
    if (const auto* refusal = std::get_if<DiscoveryRefusal>(&outcome)) return refusal->code;
    return "ok";
  }
  static std::string message_of(const DiscoveryOutcome& outcome) {
    if (const auto* refusal = std::get_if<DiscoveryRefusal>(&outcome)) return refusal->message;
    return "";
  }

  NodeTree tree;
  fs::path node_dir;
  nlohmann::json record;
};

TEST_F(DiscoverLocalIpc, ValidRecordGivesTheEndpoint) {
  // Both values are padded: the endpoint must come back trimmed, the token with its spaces.
  record["token"] = "  spaced token ";
  record["endpoint"] = "  " + tree.socket_path().native() + " ";
  publish();
  const auto outcome = discover();
  const auto* endpoint = std::get_if<LocalIpcEndpoint>(&outcome);
  ASSERT_NE(endpoint, nullptr) << message_of(outcome);
  EXPECT_EQ(endpoint->node_id, kNodeId);
  EXPECT_EQ(endpoint->socket_path, tree.socket_path().native());
  EXPECT_EQ(endpoint->token, "  spaced token ");
}

struct RecordRow {
  const char* name;
  std::function<void(nlohmann::json&)> change;
  std::string code;  // "ok" when it passes
};

// Changes to the record's fields, one refusal code each.
TEST_F(DiscoverLocalIpc, RecordFieldTable) {
  // A wrong JSON type or a number out of range fails in the reader as invalid_discovery_json. A
  // value of the right type gets as far as its own check: version 2 is read and then refused,
  // while 4294967296 is not read at all.
  const std::vector<RecordRow> rows = {
      {"version 1.0", [](nlohmann::json& r) { r["version"] = 1.0; }, "invalid_discovery_json"},
      {"version text", [](nlohmann::json& r) { r["version"] = "1"; }, "invalid_discovery_json"},
      {"version -1", [](nlohmann::json& r) { r["version"] = -1; }, "invalid_discovery_json"},
      {"version 2^32", [](nlohmann::json& r) { r["version"] = 4294967296ULL; },
       "invalid_discovery_json"},
      {"version missing", [](nlohmann::json& r) { r.erase("version"); }, "invalid_discovery_json"},
      {"version 2", [](nlohmann::json& r) { r["version"] = 2; }, "protocol_version_mismatch"},
      {"transport UNIX", [](nlohmann::json& r) { r["transport"] = "UNIX"; },
       "unsupported_transport"},
      {"transport null", [](nlohmann::json& r) { r["transport"] = nullptr; },
       "invalid_discovery_json"},
      {"node id padded", [](nlohmann::json& r) { r["node_id"] = " n1"; }, "node_id_mismatch"},
      {"token blank", [](nlohmann::json& r) { r["token"] = " \t"; }, "missing_token"},
      {"token number", [](nlohmann::json& r) { r["token"] = 5; }, "invalid_discovery_json"},
      {"origin null", [](nlohmann::json& r) { r["hub_url_origin"] = nullptr; },
       "invalid_discovery_json"},
      {"origin empty", [](nlohmann::json& r) { r["hub_url_origin"] = ""; }, "hub_origin_mismatch"},
      {"origin missing", [](nlohmann::json& r) { r.erase("hub_url_origin"); },
       "hub_origin_mismatch"},
      {"origin other port",
       [](nlohmann::json& r) { r["hub_url_origin"] = "http://127.0.0.1:3001"; },
       "hub_origin_mismatch"},
      {"origin with path",
       [](nlohmann::json& r) { r["hub_url_origin"] = " HTTP://127.0.0.1:3000/x "; }, "ok"},
      {"network null", [](nlohmann::json& r) { r["network_id"] = nullptr; },
       "invalid_discovery_json"},
      {"network set", [](nlohmann::json& r) { r["network_id"] = "net-1"; }, "network_id_mismatch"},
      {"network blank", [](nlohmann::json& r) { r["network_id"] = "  "; }, "ok"},
      {"dev null", [](nlohmann::json& r) { r["socket_dev"] = nullptr; }, "socket_identity_missing"},
      {"dev missing", [](nlohmann::json& r) { r.erase("socket_dev"); }, "socket_identity_missing"},
      {"ino text", [](nlohmann::json& r) { r["socket_ino"] = "12"; }, "invalid_discovery_json"},
      {"ino zero", [](nlohmann::json& r) { r["socket_ino"] = 0; }, "socket_identity_mismatch"},
      {"ino other",
       [](nlohmann::json& r) { r["socket_ino"] = r["socket_ino"].get<std::uint64_t>() + 1; },
       "socket_identity_mismatch"},
      {"dev other",
       [](nlohmann::json& r) { r["socket_dev"] = r["socket_dev"].get<std::uint64_t>() + 1; },
       "socket_identity_mismatch"},
      {"endpoint relative", [](nlohmann::json& r) { r["endpoint"] = "run/x.sock"; },
       "unsafe_socket_path"},
      {"endpoint blank", [](nlohmann::json& r) { r["endpoint"] = "  "; }, "invalid_endpoint"},
      {"endpoint missing file",
       [this](nlohmann::json& r) {
         // The directory is right but no such file exists, so the link check refuses the path
         // before the name is compared.
         r["endpoint"] = (tree.run_dir() / "0000000000000000.sock").native();
       },
       "unsafe_socket_path"},
      {"unknown key",
       [](nlohmann::json& r) {
         // The json type takes this braced list as the array [1, 2]; an unknown key is ignored
         // whatever its type.
         r["extra"] = {1, 2};
       },
       "ok"},
  };
  const nlohmann::json original = record;
  for (const RecordRow& row : rows) {
    // Starts again from the valid record, so the change made by one row does not reach the next.
    record = original;
    row.change(record);
    publish();
    EXPECT_EQ(code_of(discover()), row.code) << row.name;
  }
}

TEST_F(DiscoverLocalIpc, RawRecordTexts) {
  // These rows edit the text itself, because a json object cannot hold a repeated key, a byte
  // order mark or a trailing comma. Dropping the first character removes the opening brace, so
  // another one with an extra key can go in front.
  const std::string valid = record.dump();
  struct Raw {
    const char* name;
    std::string text;
    std::string code;
  } rows[] = {
      {"duplicate key", "{\"version\":1," + valid.substr(1), "invalid_discovery_json"},
      {"byte order mark", "\xEF\xBB\xBF" + valid, "invalid_discovery_json"},
      {"not utf-8", valid.substr(0, valid.size() - 1) + ",\"x\":\"\xff\"}",
       "invalid_discovery_json"},
      {"array", "[" + valid + "]", "invalid_discovery_json"},
      {"trailing comma", valid.substr(0, valid.size() - 1) + ",}", "invalid_discovery_json"},
      {"minus zero", "{\"version\":-0," + valid.substr(valid.find(',') + 1),
       "invalid_discovery_json"},
      {"exactly 16384", NodeTree::record_text_of_size(record, 16384), "ok"},
      {"16385", NodeTree::record_text_of_size(record, 16385), "discovery_too_large"},
  };
  // The limit itself is allowed: 16384 bytes pass and 16385 are refused.
  for (const Raw& row : rows) {
    tree.write_record_text(node_dir, row.text);
    EXPECT_EQ(code_of(discover()), row.code) << row.name;
  }
}

TEST_F(DiscoverLocalIpc, SessionHubAndNetwork) {
  publish();
  // The session's own address is refused before it is compared with the record's, which is why
  // this is not hub_origin_mismatch.
  EXPECT_EQ(code_of(discover("ftp://127.0.0.1:3000")), "invalid_hub_origin");
  EXPECT_EQ(code_of(discover("not a url")), "invalid_hub_origin");
  // Only the origin of the session's URL counts, so the path makes no difference.
  EXPECT_EQ(code_of(discover("http://127.0.0.1:3000/some/path")), "ok");
  EXPECT_EQ(code_of(discover(kHub, std::string("  "))), "ok");
  // The record names no network here; further down it names one and the session does not, so the
  // mismatch is tried from both sides.
  EXPECT_EQ(code_of(discover(kHub, std::string("net-1"))), "network_id_mismatch");
  record["network_id"] = " net-1 ";
  publish();
  EXPECT_EQ(code_of(discover(kHub, std::string("net-1"))), "ok");
  EXPECT_EQ(code_of(discover(kHub)), "network_id_mismatch");
}

TEST_F(DiscoverLocalIpc, RecordFileChecks) {
  EXPECT_EQ(code_of(discover()), "unsafe_discovery_path");  // nothing published yet
  const auto outcome = discover();
  EXPECT_EQ(message_of(outcome), "local-ipc.json 路径不存在或包含符号链接，拒绝直连");

  publish();
  const fs::path path = NodeTree::record_path(node_dir);
  // The file and its mode are right, so the euid passed in is the only thing that differs.
  EXPECT_EQ(code_of(discover(kHub, std::nullopt, ::geteuid() + 1)), "discovery_owner_mismatch");

  ::chmod(path.c_str(), 0644);
  const auto wide = discover();
  EXPECT_EQ(code_of(wide), "unsafe_discovery_mode");
  EXPECT_EQ(message_of(wide), "local-ipc.json 权限必须为 0600（当前 0644），拒绝直连");
  ::chmod(path.c_str(), 0400);
  // A narrower mode is refused as well, since the check wants exactly 0600.
  EXPECT_EQ(message_of(discover()), "local-ipc.json 权限必须为 0600（当前 0400），拒绝直连");
  ::chmod(path.c_str(), 04600);
  // The set-user-ID bit lies outside 0777 and is masked off, which leaves 0600.
  EXPECT_EQ(code_of(discover()), "ok");
  ::chmod(path.c_str(), 0600);

  NodeTree::replace_with_symlink(path);
  EXPECT_EQ(code_of(discover()), "unsafe_discovery_path");
  fs::remove(path);
  // A directory has no link in its path, so it passes the link check that refused the symlink
  // above and fails for not being a regular file.
  fs::create_directory(path);
  EXPECT_EQ(code_of(discover()), "unsafe_discovery_file");
  EXPECT_EQ(message_of(discover()), "local-ipc.json 不是普通文件或为符号链接，拒绝直连");
}

TEST_F(DiscoverLocalIpc, RunDirectoryChecks) {
  publish();
  const fs::path run = tree.run_dir();
  ::chmod(run.c_str(), 0755);
  EXPECT_EQ(message_of(discover()), "~/.ravo/run 权限必须为 0700（当前 0755），拒绝直连");
  ::chmod(run.c_str(), 0700);
  // Another euid already fails at the record, so the run directory's owner check is not reached
  // this way; ForeignOwnersNeedRoot reaches it with chown.
  EXPECT_EQ(code_of(discover(kHub, std::nullopt, ::geteuid() + 1)), "discovery_owner_mismatch");

  tree.close_socket();
  // The record stays published and valid through these steps, so the state of the run directory
  // alone decides each refusal.
  NodeTree::replace_with_symlink(run);
  EXPECT_EQ(message_of(discover()), "~/.ravo/run 不存在或路径中包含符号链接，拒绝直连");
  fs::remove(run);
  standins::write_private_file(run, "x");
  EXPECT_EQ(code_of(discover()), "unsafe_run_dir");
  // A link, a missing directory and a plain file share the code unsafe_run_dir, so the message is
  // what tells which check refused.
  EXPECT_EQ(message_of(discover()), "~/.ravo/run 不是普通目录，拒绝直连");
  fs::remove(run);
  EXPECT_EQ(code_of(discover()), "unsafe_run_dir");  // missing: no prefix to walk
}

TEST_F(DiscoverLocalIpc, SocketPlacementAndKind) {
  const fs::path run = tree.run_dir();
  const std::string name = NodeTree::socket_name(kNodeId);
  // The literal pins the naming rule itself; comparing the two helpers with each other would not
  // notice if both changed alike.
  EXPECT_EQ(expected_socket_name("abc"), "ba7816bf8f01cfea.sock");
  EXPECT_EQ(name, expected_socket_name(kNodeId));

  // Padded with "./" to exactly 103 bytes it still names the socket.
  std::string padded = run.native() + "/";
  while (padded.size() + name.size() < kMaxEndpointBytes) padded += "./";
  padded.resize(kMaxEndpointBytes - name.size(), '/');
  ASSERT_EQ((padded + name).size(), 103u);
  // Passes because the parent directory is compared in canonical form, where the added "./" parts
  // disappear.
  record["endpoint"] = padded + name;
  publish();
  EXPECT_EQ(code_of(discover()), "ok") << message_of(discover());
  // One more slash still names the same file but makes 104 bytes, so the length is the reason for
  // the refusal.
  record["endpoint"] = padded + "/" + name;
  publish();
  EXPECT_EQ(code_of(discover()), "invalid_endpoint");

  // Another name in the run directory.
  ASSERT_TRUE(tree.listen_socket_at(run / "0000000000000000.sock").ok());
  // Taken again after each new socket, so that the record describes the one just opened and the
  // earlier checks pass.
  record = tree.default_record(kNodeId, kHub);
  publish();
  EXPECT_EQ(code_of(discover()), "socket_name_mismatch");

  // The right name in a subdirectory, or elsewhere.
  fs::create_directory(run / "sub");
  ::chmod((run / "sub").c_str(), 0700);
  // The name is right, but the parent has to equal the run directory; lying somewhere below it is
  // not enough.
  ASSERT_TRUE(tree.listen_socket_at(run / "sub" / name).ok());
  record = tree.default_record(kNodeId, kHub);
  publish();
  EXPECT_EQ(code_of(discover()), "socket_outside_run_dir");
  ASSERT_TRUE(tree.listen_socket_at(tree.home() / name).ok());
  record = tree.default_record(kNodeId, kHub);
  publish();
  EXPECT_EQ(code_of(discover()), "socket_outside_run_dir");

  // A regular file with the socket's name.
  tree.close_socket();
  // The record still holds another socket's device and inode. That does not matter here, because
  // the type is checked before the mode and the identity.
  standins::write_private_file(run / name, "");
  record["endpoint"] = (run / name).native();
  publish();
  EXPECT_EQ(code_of(discover()), "unsafe_socket_type");
  fs::remove(run / name);

  // Mode and identity of the real socket.
  ASSERT_TRUE(tree.listen_socket(kNodeId).ok());
  record = tree.default_record(kNodeId, kHub);
  publish();
  ::chmod(tree.socket_path().c_str(), 0644);
  EXPECT_EQ(message_of(discover()), "本机 IPC socket 权限必须为 0600（当前 0644），拒绝直连");
  ::chmod(tree.socket_path().c_str(), 0600);
  EXPECT_EQ(code_of(discover()), "ok");
  // Rebound after publishing: same path, another inode.
  ASSERT_TRUE(tree.rebind_socket().ok());
  // Getting this code means that path, owner and mode all passed, so the inode is what gives the
  // rebound socket away.
  EXPECT_EQ(code_of(discover()), "socket_identity_mismatch");
}

TEST_F(DiscoverLocalIpc, ForeignOwnersNeedRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "chown needs root";
  publish();
  ASSERT_EQ(::chown(tree.socket_path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(code_of(discover()), "socket_owner_mismatch");
  // Changed second on purpose: the run directory's owner is checked before the socket's, so
  // changing it first would hide the refusal above.
  ASSERT_EQ(::chown(tree.run_dir().c_str(), 65534, 65534), 0);
  EXPECT_EQ(code_of(discover()), "run_dir_owner_mismatch");
}

TEST(DiscoveryRecordReader, NumericFields) {
  // Left without its closing brace so that each case can add its own tail. It has no
  // hub_url_origin or network_id, which the reader accepts as absent.
  const std::string head =
      R"({"version":1,"transport":"unix","node_id":"n","token":"t","endpoint":"/e")";
  auto read = [&](const std::string& tail) { return read_discovery_record(head + tail + "}"); };
  auto max = read(R"(,"socket_ino":18446744073709551615,"socket_dev":null)");
  ASSERT_TRUE(max.ok()) << max.error();
  // The largest unsigned 64-bit value is read exactly; the case below, one higher, must fail and
  // not wrap or be rounded.
  EXPECT_EQ(max->socket_ino, 18446744073709551615ULL);
  EXPECT_EQ(max->socket_dev, std::nullopt);
  EXPECT_FALSE(read(R"(,"socket_ino":18446744073709551616)").ok());
  // Equal to 1000, yet refused: an exponent is not accepted in an integer field.
  EXPECT_FALSE(read(R"(,"socket_ino":1e3)").ok());
  EXPECT_FALSE(read(R"(,"socket_dev":nul)").ok());
  // The reader judges types and ranges, not meaning. Empty strings and the largest 32-bit version
  // are read here, and discover_local_ipc is what refuses them. A space after the object is
  // allowed.
  EXPECT_TRUE(read_discovery_record(
                  R"({"version":4294967295,"transport":"","node_id":"","token":"","endpoint":""} )")
                  .ok());
}

}  // namespace
}  // namespace ravo::local_node

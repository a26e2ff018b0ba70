// A local agent node's files under a home directory, for tests and for the
// stand-in node program: the node directory in any of the places the desktop
// searches, its config.json, secrets.env and logs, the run directory with a
// real listening socket, and the discovery record that names that socket.
//
//   ravo::standins::NodeTree tree;                 // a fresh home in /tmp
//   auto dir = tree.make_node_dir(NodePlace::nodes, "n1");
//   tree.write_config(dir, {{"node_id", "n1"}, {"hub", "http://127.0.0.1:3000"}});
//   tree.listen_socket("n1");
//   tree.write_record(dir, tree.default_record("n1", "http://127.0.0.1:3000"));
//
// Every directory is made 0700 and every file 0600, as a node writes them
// (the desktop refuses group- or other-writable node files).
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ravo::standins {

enum class NodePlace {
  nodes,        // ~/.ravo/nodes/<dir>
  daemon,       // ~/.ravo/app/local-daemon/.ravo/nodes/<dir>
  daemon_home,  // ~/.ravo/app/local-daemon/home/.ravo/nodes/<dir>
  ravo,         // ~/.ravo itself (config.json directly in it)
};

enum class LogsKind { directory, file, symlink_to_directory };

class NodeTree {
 public:
  // A fresh home directly in /tmp ("/tmp/rvXXXXXX", 13 bytes), never under
  // $TMPDIR: socket paths must stay below 104 bytes. Removed on destruction.
  NodeTree();
  // Lays the node out in an existing home, which is kept.
  explicit NodeTree(std::filesystem::path home);
  ~NodeTree();
  NodeTree(const NodeTree&) = delete;
  NodeTree& operator=(const NodeTree&) = delete;

  // False when the home could not be made.
  bool ok() const { return !home_.empty(); }
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path ravo_dir() const { return home_ / ".ravo"; }
  std::filesystem::path run_dir() const { return home_ / ".ravo" / "run"; }

  // The node directory of `place` (`dir_name` ignored for NodePlace::ravo),
  // created with its parents.
  std::filesystem::path make_node_dir(NodePlace place, const std::string& dir_name);
  // `<base>/.ravo/nodes/<dir_name>`, for a Hub-reported path outside home.
  std::filesystem::path make_hint_node_dir(const std::filesystem::path& base,
                                           const std::string& dir_name);

  void write_config(const std::filesystem::path& node_dir, const nlohmann::json& config);
  void write_config_text(const std::filesystem::path& node_dir, const std::string& text);
  void write_secrets_env(const std::filesystem::path& node_dir, const std::string& text);
  void make_logs(const std::filesystem::path& node_dir, LogsKind kind);

  // Moves `path` aside to `path` + ".real" and puts a symbolic link to it in
  // its place.
  static void replace_with_symlink(const std::filesystem::path& path);

  // The socket name of a node id: 16 hex digits of its SHA-256 and ".sock".
  static std::string socket_name(const std::string& node_id);

  // Makes the run directory (0700), binds and listens on the node's socket
  // in it (mode 0600) and remembers its device and inode.
  Result<void> listen_socket(const std::string& node_id);
  // Listens on a socket at any path (the breakers' misplaced sockets).
  Result<void> listen_socket_at(const std::filesystem::path& path);
  void close_socket();
  // Replaces the socket by a new one at the same path with another inode
  // (bound beside it, then renamed over it), keeping the published record.
  Result<void> rebind_socket();
  int socket_fd() const { return socket_fd_; }
  const std::filesystem::path& socket_path() const { return socket_path_; }
  std::uint64_t socket_dev() const { return socket_dev_; }
  std::uint64_t socket_ino() const { return socket_ino_; }

  // A valid record for the listening socket.
  nlohmann::json default_record(const std::string& node_id, const std::string& hub_origin,
                                const std::optional<std::string>& network_id = std::nullopt,
                                const std::string& token = "ipc-token-1") const;
  // Publishes the record last, through a 0600 temporary file and a rename,
  // so a record never names a socket that refuses connections.
  void write_record(const std::filesystem::path& node_dir, const nlohmann::json& record);
  void write_record_text(const std::filesystem::path& node_dir, const std::string& text);
  // The record's compact text padded with an unknown key to exactly `size`
  // bytes (at least the compact text's size plus 9).
  static std::string record_text_of_size(const nlohmann::json& record, std::size_t size);

  static std::filesystem::path record_path(const std::filesystem::path& node_dir) {
    return node_dir / "local-ipc.json";
  }

 private:
  void make_private_dirs(const std::filesystem::path& dir);

  std::filesystem::path home_;
  bool owns_home_ = false;
  int socket_fd_ = -1;
  std::filesystem::path socket_path_;
  std::uint64_t socket_dev_ = 0;
  std::uint64_t socket_ino_ = 0;
  std::vector<std::filesystem::path> records_;
};

// Writes `text` to `path` with mode 0600 (created or truncated).
void write_private_file(const std::filesystem::path& path, const std::string& text);

}  // namespace ravo::standins

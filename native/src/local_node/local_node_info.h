// A local agent node as found on this machine, and the Hub session a lookup
// is made for.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ravo::local_node {

struct LocalNodeInfo {
  std::filesystem::path root;      // the canonical root the node was accepted under
  std::filesystem::path node_dir;  // canonical; holds config.json
  std::filesystem::path logs_dir;  // node_dir / "logs"; need not exist
  // At least 6 bytes each, no duplicates, longest first, equal lengths in
  // ascending byte order.
  std::vector<std::string> secret_values;
  std::optional<std::filesystem::path> workdir;  // canonical
  std::optional<std::string> runtime;
  std::optional<std::string> alias;
};

// The Hub session a node must be bound to. Without a server URL every node
// matches (the node-file commands look nodes up this way).
struct HubSession {
  std::optional<std::string> server_url;
  std::optional<std::string> network_id;
};

// What a node lookup needs besides the node id: the session, the caller's
// home directory (`local_home_dir`) and the effective user id that must own
// the node's files.
struct NodeLookup {
  HubSession session;
  std::optional<std::string> home;
  uid_t euid = ::geteuid();
};

}  // namespace ravo::local_node

// The checks every node-file command makes before it touches the disk: the
// node id, a non-blank Hub session, access (the grant cache, else the Hub)
// and the node's location on this machine.
#pragma once

#include "local_node/local_node_info.h"
#include "local_node_fs/node_fs_services.h"

#include <optional>
#include <string>

namespace ravo::local_node_fs {

// The session fields every request carries, as sent.
struct NodeSessionFields {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
};

struct AuthorizedSession {
  std::optional<std::string> home;
  std::optional<std::string> config_hint;
};

// Node id, blank session fields and the access decision; none means the
// silent "not matched" answer.
std::optional<AuthorizedSession> authorize_session(const NodeSessionFields& fields,
                                                   const NodeFsServices& services);

// Locates the node for the request's own Hub session (server URL and network
// id), so a node bound to another Hub is not reached through this one.
std::optional<local_node::LocalNodeInfo> locate_for_session(const NodeSessionFields& fields,
                                                            const AuthorizedSession& session,
                                                            const NodeFsServices& services);

// Both steps.
std::optional<local_node::LocalNodeInfo> run_preamble(const NodeSessionFields& fields,
                                                      const NodeFsServices& services);

}  // namespace ravo::local_node_fs

// The body of `local_ipc_command` once `req` is read: connect, status,
// interrupt, stop, disconnect and clear_scope. Every outcome is a result;
// nothing here fails the command.
//
// Blocks (the Hub access check, socket I/O): the command runs the whole
// body on the blocking pool, and the connection and node tasks run directly
// on that thread.
#pragma once

#include "local_ipc/local_ipc_events.h"
#include "local_ipc/local_ipc_registry.h"
#include "local_ipc/local_ipc_request.h"
#include "local_ipc/local_ipc_result.h"
#include "local_ipc/open_local_ipc_connection.h"
#include "local_node/authorize_local_node.h"
#include "local_node/discover_local_ipc.h"
#include "local_node/local_node_info.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_ipc {

// What the operations use of the rest of the program; the command binds the
// process-wide ones, tests pass their own.
struct LocalIpcContext {
  std::shared_ptr<LocalIpcRegistry> registry;
  SharedEventSink sink;
  std::optional<std::string> home;
  uid_t euid = 0;
  // server URL, token, node id, network id, home
  std::function<local_node::NodeAccessDecision(std::string_view, std::string_view, std::string_view,
                                               const std::optional<std::string>&,
                                               const std::optional<std::string>&)>
      authorize;
  std::function<std::optional<local_node::LocalNodeInfo>(
      std::string_view, const std::optional<std::string>&, const local_node::NodeLookup&)>
      locate;
  // node directory, home, node id, server URL, network id, euid
  std::function<local_node::DiscoveryOutcome(const std::filesystem::path&, const std::string&,
                                             std::string_view, std::string_view,
                                             const std::optional<std::string>&, uid_t)>
      discover;
  PeerCredentialReader peer_uid = read_peer_uid;
};

// The program's context: the shared registry, HOME read now, geteuid(), the
// shared access check, node location and discovery.
LocalIpcContext default_local_ipc_context(SharedEventSink sink);

LocalIpcCommandResult run_local_ipc_operation(const LocalIpcRequest& request,
                                              const LocalIpcContext& context);

}  // namespace ravo::local_ipc

// Opening a node connection: connect the node's socket, check that the peer
// runs as this user, authenticate with the node's IPC token, read its
// runtime and capabilities, register the connection and start its reader.
//
// Blocks for up to about 2.5 s (the handshake) plus 2 s (a connect to a node
// that stopped accepting), so it runs on the blocking pool.
#pragma once

#include "local_ipc/local_ipc_connection.h"
#include "local_ipc/local_ipc_error.h"
#include "local_ipc/local_ipc_events.h"
#include "local_ipc/local_ipc_registry.h"
#include "local_node/discover_local_ipc.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ravo::local_ipc {

// The user id of the process at the other end of a connected socket, or
// none when it cannot be read.
using PeerCredentialReader = std::function<std::optional<uid_t>(int fd)>;

// SO_PEERCRED.
std::optional<uid_t> read_peer_uid(int fd);

struct LocalIpcOpenRequest {
  std::shared_ptr<LocalIpcRegistry> registry;
  std::string scope;
  std::string request_token;  // the Hub token: a redaction secret, never sent
  local_node::LocalIpcEndpoint endpoint;
  uid_t expected_uid = 0;
  SharedEventSink sink;
  PeerCredentialReader peer_uid = read_peer_uid;
};

IpcResult<std::shared_ptr<LocalIpcConnection>> open_local_ipc_connection(
    LocalIpcOpenRequest request);

// Absent unless a non-empty object with boolean `interrupt` and `stop`.
std::optional<LocalIpcCapabilities> parse_local_ipc_capabilities(const nlohmann::json& value);

LocalIpcError local_ipc_read_channel_error();
LocalIpcError local_ipc_invalid_handshake_reply();
std::string local_ipc_auth_failed_message();

}  // namespace ravo::local_ipc

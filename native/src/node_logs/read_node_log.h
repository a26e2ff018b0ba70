// The node-log command: one page of a node's log, starting and stopping log
// watches, and the nodes a session may read. Access always goes through the
// Hub session of a desktop profile: the session must resolve, the Hub must
// grant the node, and the node must be found on this machine.
//
//   NodeLogContext context = ...;               // the program's: node_log_context()
//   auto reply = read_node_log(context, request, local_home_dir());
#pragma once

#include "common/result.h"
#include "local_node/authorize_local_node.h"
#include "node_logs/authorized_nodes.h"
#include "node_logs/log_page_reader.h"
#include "node_logs/read_node_log_request.h"
#include "node_logs/start_log_watch.h"
#include "profiles/hub_profile_credentials.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ravo::node_logs {

inline constexpr const char* kNodeNotVerifiedText = "local_node_not_verified";

// resolve_profile_hub_credentials with the program's secret store.
using CredentialsResolver = std::function<std::optional<profiles::HubProfileCredentials>(
    std::optional<std::string_view> profile_id, std::optional<std::string_view> network_id)>;

struct NodeLogContext {
  node_logs::CredentialsResolver credentials;
  local_node::AuthorizationServices authorization;  // grant cache, Hub verifier, clock
  node_logs::HubNodeLister hub_listing;             // the refresh of list_authorized
  AuthorizedNodeCache* authorized = nullptr;
  WatchServices watch;  // registry, emitter, watcher factory
  std::function<std::int64_t()> now_ms;
  uid_t euid = ::geteuid();
};

struct PageReply {
  bool matched = false;  // the node was granted and found
  LogPage page;
  std::int64_t now_ts = 0;
};
struct WatchStartedReply {
  std::string watch_id;
  std::vector<std::string> files;
};
struct WatchStoppedReply {
  std::string watch_id;
};
struct AuthorizedNodesReply {
  std::vector<AuthorizedNode> nodes;
};
using ReadNodeLogReply =
    std::variant<PageReply, WatchStartedReply, WatchStoppedReply, AuthorizedNodesReply>;

// Blocks on the Hub and on files: run it on the blocking pool. `home` is
// the command's local_home_dir, read once at its entry.
Result<ReadNodeLogReply> read_node_log(const NodeLogContext& context,
                                       const ReadNodeLogRequest& request,
                                       const std::optional<std::string>& home);

// The reply object: "op" first, then the op's keys in their fixed order;
// next_cursor, ts and level are written as null, never left out.
nlohmann::ordered_json read_node_log_reply_json(const ReadNodeLogReply& reply);

}  // namespace ravo::node_logs

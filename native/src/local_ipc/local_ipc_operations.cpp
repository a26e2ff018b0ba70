#include "local_ipc/local_ipc_operations.h"

#include "common/text.h"
#include "local_ipc/node_requests.h"
#include "local_ipc/node_text_redaction.h"
#include "local_node/locate_local_node.h"
#include "local_node/node_identity.h"

#include <unistd.h>

namespace ravo::local_ipc {

namespace {

using local_node::DiscoveryRefusal;
using local_node::LocalIpcEndpoint;

// The Hub session of a request and the node it names.
struct SessionRequest {
  const std::string& node_id;
  const std::string& server_url;
  const std::string& token;
  const std::optional<std::string>& network_id;
};

LocalIpcCommandResult invalid_node_id() {
  return local_ipc_unmatched_failure("invalid_node_id", "非法 node_id");
}

std::string scope_of(const SessionRequest& request) {
  std::optional<std::string_view> network;
  if (request.network_id) network = *request.network_id;
  return local_node::access_scope_key(request.server_url, request.token, network);
}

// A new connection's checks past the node id and scope: home, access, location, discovery.
std::variant<LocalIpcEndpoint, LocalIpcCommandResult> endpoint_for(const SessionRequest& request,
                                                                   const std::string& node_id,
                                                                   const LocalIpcContext& context) {
  if (!context.home) return local_ipc_unmatched_failure("home_missing", "无法定位用户主目录");
  const local_node::NodeAccessDecision access = context.authorize(
      request.server_url, request.token, node_id, request.network_id, context.home);
  if (!access.allowed)
    return local_ipc_unmatched_failure("unauthorized", "当前账号无权访问该本机节点");
  const local_node::NodeLookup lookup{
      local_node::HubSession{request.server_url, request.network_id}, context.home, context.euid};
  const auto node = context.locate(node_id, access.hub_config_path, lookup);
  if (!node) return local_ipc_unmatched_failure("not_local", "目标节点未运行在本机");
  auto discovered = context.discover(node->node_dir, *context.home, node_id, request.server_url,
                                     request.network_id, context.euid);
  if (auto* refusal = std::get_if<DiscoveryRefusal>(&discovered)) {
    return local_ipc_discovery_failure(
        refusal->code, redact_sensitive_values(refusal->message, request.token, ""));
  }
  return std::get<LocalIpcEndpoint>(std::move(discovered));
}

LocalIpcOpenRequest open_request(const LocalIpcContext& context, std::string scope,
                                 const std::string& token, LocalIpcEndpoint endpoint) {
  return LocalIpcOpenRequest{context.registry,    std::move(scope), token,
                             std::move(endpoint), context.euid,     context.sink,
                             context.peer_uid};
}

LocalIpcCommandResult connect(const ConnectRequest& request, const LocalIpcContext& context) {
  auto validated = local_node::validate_node_id(request.node_id);
  if (validated.is_error()) return invalid_node_id();
  const std::string node_id = validated.release_value();
  const SessionRequest session{request.node_id, request.server_url, request.token,
                               request.network_id};
  std::string scope = scope_of(session);
  {
    // Used even when poisoned: no registry step leaves the scope or the map half-changed.
    auto [guard, poisoned] = context.registry->mutex.lock();
    set_local_ipc_scope(*context.registry, scope);
  }
  auto endpoint = endpoint_for(session, node_id, context);
  if (auto* refused = std::get_if<LocalIpcCommandResult>(&endpoint)) return std::move(*refused);
  try {
    return local_ipc_connect_and_subscribe_task(
        open_request(context, std::move(scope), request.token,
                     std::get<LocalIpcEndpoint>(std::move(endpoint))),
        request.after_seq.value_or(0));
  } catch (...) {
    return local_ipc_internal_error("本机 IPC 连接任务异常终止");
  }
}

LocalIpcCommandResult node_command(const TaskControlRequest& request, NodeCommand command,
                                   const LocalIpcContext& context) {
  auto validated = local_node::validate_node_id(request.node_id);
  if (validated.is_error()) return invalid_node_id();
  const std::string node_id = validated.release_value();
  const SessionRequest session{request.node_id, request.server_url, request.token,
                               request.network_id};
  std::string scope = scope_of(session);
  std::shared_ptr<LocalIpcConnection> connection;
  {
    // Used even when poisoned: no registry step leaves the scope or the map half-changed.
    auto [guard, poisoned] = context.registry->mutex.lock();
    set_local_ipc_scope(*context.registry, scope);
    if (auto it = context.registry->connections.find(node_id);
        it != context.registry->connections.end()) {
      if (it->second->scope() == scope && !it->second->is_closed()) connection = it->second;
    }
  }
  if (!connection) {
    auto endpoint = endpoint_for(session, node_id, context);
    if (auto* refused = std::get_if<LocalIpcCommandResult>(&endpoint)) return std::move(*refused);
    try {
      auto opened =
          open_local_ipc_connection(open_request(context, std::move(scope), request.token,
                                                 std::get<LocalIpcEndpoint>(std::move(endpoint))));
      if (const LocalIpcError* error = ipc_error(opened)) return local_ipc_matched_failure(*error);
      connection = std::get<0>(std::move(opened));
    } catch (...) {
      return local_ipc_internal_error("本机 IPC 连接异常");
    }
  }
  try {
    return local_ipc_node_command_task(*connection, command);
  } catch (...) {
    return local_ipc_internal_error("本机 IPC 指令执行异常");
  }
}

LocalIpcCommandResult disconnect(const DisconnectRequest& request, const LocalIpcContext& context) {
  auto validated = local_node::validate_node_id(request.node_id);
  if (validated.is_error()) return invalid_node_id();
  LocalIpcCommandResult result;
  result.ok = true;
  result.node_id = validated.release_value();
  std::shared_ptr<LocalIpcConnection> removed;
  auto [guard, poisoned] = context.registry->mutex.lock();  // even poisoned: a close must close
  if (auto it = context.registry->connections.find(*result.node_id);
      it != context.registry->connections.end()) {
    removed = std::move(it->second);
    context.registry->connections.erase(it);
    close_local_ipc_connection(*removed);
  }
  result.matched = removed != nullptr;
  return result;
}

LocalIpcCommandResult clear_scope(const ClearScopeRequest& request,
                                  const LocalIpcContext& context) {
  {
    auto [guard, poisoned] = context.registry->mutex.lock();  // even poisoned: a close must close
    const std::string_view scope = request.scope ? trim_white_space(*request.scope)
                                                 : std::string_view();
    if (!scope.empty()) {
      set_local_ipc_scope(*context.registry, scope);
    } else {
      close_local_ipc_registry(*context.registry);
    }
  }
  LocalIpcCommandResult result;
  result.ok = true;
  result.matched = true;
  return result;
}

NodeCommand task_command(NodeCommand::Kind kind, const TaskControlRequest& request) {
  return NodeCommand{kind, request.task_id};
}

}  // namespace

LocalIpcContext default_local_ipc_context(SharedEventSink sink) {
  LocalIpcContext context;
  context.registry = shared_local_ipc_registry();
  context.sink = std::move(sink);
  context.home = local_node::local_home_dir();
  context.euid = ::geteuid();
  context.authorize = [](std::string_view server_url, std::string_view token,
                         std::string_view node_id, const std::optional<std::string>& network_id,
                         const std::optional<std::string>& home) {
    return local_node::authorize_local_node(server_url, token, node_id, network_id, home);
  };
  context.locate = [](std::string_view node_id, const std::optional<std::string>& hint,
                      const local_node::NodeLookup& lookup) {
    return local_node::locate_local_node(node_id, hint, lookup);
  };
  context.discover = [](const std::filesystem::path& node_dir, const std::string& home,
                        std::string_view node_id, std::string_view server_url,
                        const std::optional<std::string>& network_id, uid_t euid) {
    return local_node::discover_local_ipc(node_dir, home, node_id, server_url, network_id, euid);
  };
  return context;
}

LocalIpcCommandResult run_local_ipc_operation(const LocalIpcRequest& request,
                                              const LocalIpcContext& context) {
  return std::visit(
      [&](const auto& op) -> LocalIpcCommandResult {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, ConnectRequest>) {
          return connect(op, context);
        } else if constexpr (std::is_same_v<Op, StatusRequest>) {
          const TaskControlRequest as_control{op.node_id, op.server_url, op.token, op.network_id,
                                              std::nullopt};
          return node_command(as_control, NodeCommand{}, context);
        } else if constexpr (std::is_same_v<Op, InterruptRequest>) {
          return node_command(op, task_command(NodeCommand::Kind::interrupt, op), context);
        } else if constexpr (std::is_same_v<Op, StopRequest>) {
          return node_command(op, task_command(NodeCommand::Kind::stop, op), context);
        } else if constexpr (std::is_same_v<Op, DisconnectRequest>) {
          return disconnect(op, context);
        } else {
          return clear_scope(op, context);
        }
      },
      request);
}

}  // namespace ravo::local_ipc

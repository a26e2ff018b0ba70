#include "local_ipc/local_ipc_registry.h"

#include <utility>
#include <vector>

namespace ravo::local_ipc {

void close_local_ipc_registry(LocalIpcRegistry& registry) {
  registry.scope.reset();
  auto taken = std::exchange(registry.connections, {});
  for (auto& [node_id, connection] : taken) close_local_ipc_connection(*connection);
}

void set_local_ipc_scope(LocalIpcRegistry& registry, std::string_view scope) {
  if (registry.scope && *registry.scope == scope) return;
  close_local_ipc_registry(registry);
  if (!scope.empty()) registry.scope = std::string(scope);
}

void register_local_ipc_connection(LocalIpcRegistry& registry,
                                   std::shared_ptr<LocalIpcConnection> connection) {
  if (!registry.scope || *registry.scope != connection->scope()) {
    close_local_ipc_registry(registry);
    registry.scope = connection->scope();
  }
  const std::string node_id = connection->node_id();
  LocalIpcConnection* kept = connection.get();
  auto [it, inserted] = registry.connections.try_emplace(node_id, connection);
  if (!inserted) {
    std::shared_ptr<LocalIpcConnection> replaced = std::exchange(it->second, std::move(connection));
    close_local_ipc_connection(*replaced);
  }
  while (registry.connections.size() > kMaxLocalIpcConnections) {
    auto victim = registry.connections.begin();
    if (victim->second.get() == kept) ++victim;
    std::shared_ptr<LocalIpcConnection> evicted = std::move(victim->second);
    registry.connections.erase(victim);
    close_local_ipc_connection(*evicted);
  }
}

void remove_local_ipc_connection_if_current(LocalIpcRegistry& registry, std::string_view node_id,
                                            std::string_view conn_id) {
  const auto it = registry.connections.find(std::string(node_id));
  if (it != registry.connections.end() && it->second->conn_id() == conn_id)
    registry.connections.erase(it);
}

void remove_local_ipc_connection_unless_poisoned(LocalIpcRegistry& registry,
                                                 std::string_view node_id,
                                                 std::string_view conn_id) {
  auto [guard, poisoned] = registry.mutex.lock();
  if (!poisoned) remove_local_ipc_connection_if_current(registry, node_id, conn_id);
}

std::shared_ptr<LocalIpcRegistry> shared_local_ipc_registry() {
  static const std::shared_ptr<LocalIpcRegistry> registry = std::make_shared<LocalIpcRegistry>();
  return registry;
}

void close_all_local_ipc_connections() noexcept {
  const auto registry = shared_local_ipc_registry();
  auto [guard, poisoned] = registry->mutex.lock();  // even poisoned: a close must close
  close_local_ipc_registry(*registry);
}

}  // namespace ravo::local_ipc

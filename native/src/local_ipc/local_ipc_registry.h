// The process-wide registry of live node connections: one access scope at a
// time, at most one connection per node id and 16 in all. Every way out of
// it closes the connection, except the removal by which a connection that
// ended by itself takes itself out.
//
//   auto registry = shared_local_ipc_registry();
//   {
//     auto [guard, poisoned] = registry->mutex.lock();   // used even when poisoned
//     set_local_ipc_scope(*registry, scope);
//   }
//
// The registry lock is the outermost lock of the bridge: closing under it
// takes each connection's writer lock, then its pending lock.
#pragma once

#include "common/poisonable_mutex.h"
#include "local_ipc/local_ipc_connection.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ravo::local_ipc {

inline constexpr std::size_t kMaxLocalIpcConnections = 16;

struct LocalIpcRegistry {
  PoisonableMutex mutex;
  std::optional<std::string> scope;  // under mutex, as is the map
  std::unordered_map<std::string, std::shared_ptr<LocalIpcConnection>> connections;
};

// All of these expect the registry lock held by the caller.

// The same scope changes nothing; another one closes everything first. An
// empty key leaves no active scope.
void set_local_ipc_scope(LocalIpcRegistry& registry, std::string_view scope);
// Adds a newly opened connection: a new scope closes everything first; the
// node's older connection is replaced and closed; beyond 16, others are
// evicted and closed.
void register_local_ipc_connection(LocalIpcRegistry& registry,
                                   std::shared_ptr<LocalIpcConnection> connection);
// Removes the node's entry only when it is still the connection `conn_id`.
// Closes nothing.
void remove_local_ipc_connection_if_current(LocalIpcRegistry& registry, std::string_view node_id,
                                            std::string_view conn_id);
// Clears the scope, empties the map, then closes each connection taken out.
void close_local_ipc_registry(LocalIpcRegistry& registry);

// Takes the lock itself and skips the removal when the lock is poisoned.
void remove_local_ipc_connection_unless_poisoned(LocalIpcRegistry& registry,
                                                 std::string_view node_id,
                                                 std::string_view conn_id);

// The program's registry, created on first use.
std::shared_ptr<LocalIpcRegistry> shared_local_ipc_registry();

// Closes every connection of every scope of the program's registry and
// clears the scope, even when the registry lock is poisoned. Emits nothing
// and never waits for readers; safe on the main thread, and under the
// profile registry lock: the program calls it when the active account
// changes or a profile goes.
void close_all_local_ipc_connections() noexcept;

}  // namespace ravo::local_ipc

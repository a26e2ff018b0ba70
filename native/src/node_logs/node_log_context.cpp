/*
 * Fills a NodeLogContext with callbacks and shared pointers, so that its user need not know where
 * credentials, Hub answers or the clock come from. The secret store and the emitter are held by
 * reference or pointer, not copied.
 */
#include "node_logs/node_log_context.h"

#include "node_logs/node_logs_event.h"

namespace ravo::node_logs {

NodeLogContext node_log_context(platform::SecretStore& secrets, platform::EventEmitter& emitter) {
  NodeLogContext context;
  context.credentials = [&secrets](std::optional<std::string_view> profile_id,
                                   std::optional<std::string_view> network_id) {
    return profiles::resolve_profile_hub_credentials(secrets, profile_id, network_id);
  };
  context.authorization = local_node::default_authorization_services();
  // The transport is fetched once, here, and the callback keeps it for its later calls.
  context.hub_listing = [transport = local_node::shared_hub_transport()](
                            const ListingSession& session) {
    // The view borrows the session's string, which lives through this call; a missing network id
    // becomes nullopt.
    const std::optional<std::string_view> network =
        session.network_id ? std::optional<std::string_view>(*session.network_id) : std::nullopt;
    return local_node::verify_node_with_hub(session.server_url, session.token, network,
                                            std::nullopt, transport);
  };
  context.authorized = &AuthorizedNodeCache::shared();
  context.watch.registry = &LogWatchRegistry::shared();
  context.watch.emitter = &emitter;
  context.watch.watchers = make_inotify_dir_watcher;
  context.watch.now_ms = realtime_now_ms;
  context.now_ms = realtime_now_ms;
  return context;
}

}  // namespace ravo::node_logs

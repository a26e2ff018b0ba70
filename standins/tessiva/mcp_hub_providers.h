// A network's Hub providers through the `daemon_provider_snapshot` tool:
// `hub_read` answers the catalogue, `hub_put` saves one provider at the next
// revision, `read` answers a machine supervisor's provider snapshot and
// `hub_bind` binds a provider into it. Keys are kept as their SHA-256 and
// length and never answered.
#pragma once

#include "hub_server.h"
#include "mcp_node_lifecycle.h"

#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

namespace tessiva {

bool is_hub_provider_action(const std::string& action);
ToolAnswer hub_provider_call(HubContext& ctx, const Principal& who, const std::string& action,
                             const Json& args);

// A provider as the catalogue answers it.
std::optional<Json> hub_provider_record(const HubContext& ctx, const std::string& network_id,
                                        const std::string& provider_id);

// A test of the primary protocol is kept on the record it tested, so the
// catalogue answers the last verification (a newer revision is left alone).
void record_hub_provider_verification(const HubContext& ctx, const std::string& network_id,
                                      const std::string& provider_id, int64_t revision,
                                      const Json& verification);

// The labels of the network's providers whose key is the named vault key.
std::vector<std::string> hub_providers_using_vault_key(const HubContext& ctx,
                                                       const std::string& network_id,
                                                       const std::string& vault_key);

struct HubProviderBinding {
  std::string daemon_node_id;  // the target: a daemon, or an OpenCode V2 node
  int64_t provider_revision = 0;
  std::string kind = "daemon";  // daemon, opencode-v2
  std::string alias;
};
std::vector<HubProviderBinding> hub_provider_bindings(const HubContext& ctx,
                                                      const std::string& network_id,
                                                      const std::string& provider_id);

// A Hub provider an OpenCode V2 node took, at the provider's revision then.
void record_opencode_v2_binding(const HubContext& ctx, const std::string& network_id,
                                const std::string& provider_id, const std::string& node_id,
                                const std::string& alias, int64_t revision);

// A sync that reached the daemon leaves its binding at that revision.
void mark_hub_provider_synced(const HubContext& ctx, const std::string& network_id,
                              const std::string& provider_id, const std::string& daemon_node_id,
                              int64_t revision);

// Whether a daemon's own snapshot can start a Codex node on `reference`
// ({provider_id, auth_id, model}): the entry enabled, offering the model,
// with that API key present for its Codex runtime.
bool daemon_provider_usable(const HubContext& ctx, const std::string& network_id,
                            const std::string& daemon_node_id, const Json& reference);

// /api/providers/{id}/test, /bindings, /sync and /guided-setup.
void add_provider_routes(httplib::Server& http, HubContext& ctx);

}  // namespace tessiva

// A network's vault and the grants of its keys to nodes and machines, kept in
// memory for the life of the stand-in. A value is held only as its SHA-256
// and length: no route can hand it back, and a description is checked
// against it by hashing each window of the text of the same length.
#pragma once

#include "hub_server.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessiva {

struct VaultEntry {
  std::string sha256;
  size_t length = 0;
  std::optional<std::string> description;
  std::optional<std::string> group_name;
  std::string delivery_mode = "disk_0600";
  int64_t version = 1;
  std::string updated_at;
};

struct VaultGrant {
  std::string grant_id;
  std::string network_id;
  std::string vault_key;
  std::string target_type;  // "node" or "daemon"
  std::string target_id;
  std::string target_env_name;
  std::string status = "active";
  std::optional<int64_t> expires_at_ms;
  std::string created_at;
  // "default", or "deploy_command" for a lease that only the node's deploy
  // tool may use; a lease is pending until the node verifies it.
  std::string usage_scope = "default";
  std::string sync_state = "delivered";
  // False for a node too old to take Hub grants: it keeps a pushed copy,
  // which no expiry can take back.
  bool node_grants_capable = true;
};

struct VaultState {
  std::mutex mutex;
  std::map<std::string, std::map<std::string, VaultEntry>> keys;  // network → key → entry
  std::vector<VaultGrant> grants;
  std::set<std::string> batches_running;  // networks
  // Networks whose Hub is set to act older: no grant expiry, no leases.
  std::set<std::string> without_expiry;
  std::set<std::string> without_leases;
  std::vector<Json> audit;
};

VaultState& vault_state(const HubContext& ctx);

// Whether some window of `text` hashes to one of the network's values.
// Called with the state's mutex held.
bool text_holds_vault_value(const VaultState& state, const std::string& network_id,
                            const std::string& text);

// /api/secrets…, /api/nodes/{id}/secrets…, and the test route that creates
// grant targets.
void add_secret_routes(httplib::Server& http, HubContext& ctx);

}  // namespace tessiva

// The vault and grant routes: keys (list, policy, description, group,
// delete), grants (list, grant, batch, revoke), the audit, and a node's own
// secret requests. Owners and administrators only; a value never appears in
// a reply or the log.
#include "secret_vault.h"

#include "api_token.h"
#include "context_state.h"
#include "mcp_hub_providers.h"
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace tessiva {

namespace {

constexpr size_t kMaxBatchKeys = 50;
constexpr size_t kMaxBatchTargets = 100;
// The product has a tighter limit than the two sides suggest: 50 keys go with at most 4 targets,
// and 100 targets with at most 2 keys.
constexpr size_t kMaxBatchCells = 200;
// Both text limits count characters through utf8_length, not bytes.
constexpr size_t kMaxDescription = 200;
constexpr size_t kMaxGroupName = 40;

// An upper-case letter, then up to 63 upper-case letters, digits or underscores, 64 in all. Names
// of target variables must pass the same test. The pattern is static, so it is built once.
bool valid_vault_key(const std::string& key) {
  static const std::regex form(R"(^[A-Z][A-Z0-9_]{0,63}$)");
  return std::regex_match(key, form);
}

// Expiry is judged at the moment of asking: an expired grant keeps the status "active" in the
// store, so testing the status alone isn't enough. A grant expiring at 5,000 is in force at 4,999
// and no longer at 5,000.
bool in_force(const VaultGrant& g, int64_t now) {
  return g.status == "active" && (!g.expires_at_ms || *g.expires_at_ms > now);
}

constexpr std::string_view kDeployScope = "deploy_command";

bool deploy_lease_key(const std::string& key) {
  return key == "VERCEL_TOKEN" || key == "VERCEL_ORG_ID" || key == "VERCEL_PROJECT_ID";
}

// The nodes under each machine of a network, by machine id.
using MachineChildren = std::map<std::string, std::vector<std::string>>;

// A machine grant lists its nodes with their delivery; the stand-in's nodes
// take a machine's keys at once.
Json grant_json(const VaultGrant& g, const MachineChildren* children = nullptr) {
  Json out{{"grant_id", g.grant_id},
           {"vault_key", g.vault_key},
           {"target_type", g.target_type},
           {"target_id", g.target_id},
           {"target_env_name", g.target_env_name},
           {"status", g.status},
           {"expires_at", g.expires_at_ms ? Json(iso_time(*g.expires_at_ms)) : Json(nullptr)},
           {"usage_scope", g.usage_scope},
           {"sync_state", g.sync_state},
           {"node_grants_capable", g.node_grants_capable},
           {"created_at", g.created_at}};
  // The list handlers pass the children; replies to a grant or revoke don't and leave the member
  // out. A machine without nodes still shows an empty list.
  if (children && g.target_type == "daemon") {
    Json rows = Json::array();
    if (auto it = children->find(g.target_id); it != children->end()) {
      for (const auto& id : it->second)
        rows.push_back(Json{{"node_id", id}, {"sync_state", "delivered"}});
    }
    out["children"] = std::move(rows);
  }
  return out;
}

// The caller, the network and whether the caller may administer its vault.
// None after answering.
struct Caller {
  Principal who;
  std::string network_id;
  // Tells the owner from an administrator, for the one change that administrators may not make.
  bool owner = false;
};

// Every vault handler for users comes through here before it touches the state. Each refusal
// writes its own reply, so callers just return on none.
std::optional<Caller> admin_caller(HubContext& ctx, const httplib::Request& req,
                                   httplib::Response& res,
                                   const std::optional<std::string>& from_body = std::nullopt) {
  auto who = authenticate(ctx, req, res);
  if (!who) return std::nullopt;
  if (who->kind != TokenKind::user) {
    reply_error(res, 403, "user_token_required");
    return std::nullopt;
  }
  std::optional<std::string> wanted = from_body;
  if (!wanted) wanted = raw_query_value(req, "network_id");
  // A blank network_id counts as none, and target_network then decides.
  if (wanted && wanted->empty()) wanted.reset();
  auto network = target_network(ctx, *who, wanted, res);
  if (!network) return std::nullopt;
  // The role is looked up in the network chosen above, so an administrator of one network gains
  // nothing in another.
  auto role = ctx.store.load()->member_role(*network, who->user_id);
  if (!role) {
    reply_internal(res, role.error());
    return std::nullopt;
  }
  // A person without a role there compares unequal to both and is refused as well.
  if (*role != std::optional<std::string>("owner") &&
      *role != std::optional<std::string>("admin")) {
    reply_error(res, 403, "secret_admin_required");
    return std::nullopt;
  }
  return Caller{*who, *network, *role == std::optional<std::string>("owner")};
}

// Takes no lock of its own: the caller must already hold state.mutex. Entries are appended in time
// order, which handle_audit relies on, and carry the key's name but not its value.
void audit(VaultState& state, const Caller& caller, std::string_view action,
           const std::string& key) {
  state.audit.push_back(Json{{"network_id", caller.network_id},
                             {"key", key},
                             {"action", action},
                             {"actor", caller.who.username},
                             {"at", iso_time(now_ms())}});
}

// Whether a target names a node or a machine of the network.
ravo::Result<bool> target_known(HubContext& ctx, const std::string& network_id,
                                const std::string& type, const std::string& id) {
  HubStore& store = *ctx.store.load();
  if (type == "node") {
    auto home = store.node_network(id);
    if (!home) return ravo::Error(home.error());
    // An unknown node has no network and so compares unequal, giving the same false as a node of
    // another network.
    return *home == std::optional<std::string>(network_id);
  }
  // Any type other than "node" is looked up as a machine; read_targets lets through just "node"
  // and "daemon".
  auto daemons = store.list_daemons({network_id});
  if (!daemons) return ravo::Error(daemons.error());
  for (const auto& d : *daemons) {
    if (d.value("daemon_node_id", "") == id) return true;
  }
  return false;
}

// What decides how a node takes keys, from its recorded fields: the machine
// it runs under, whether it is a shared OpenCode V2 service (no general
// keys, only deploy leases once its deploy broker passed its self-check),
// and whether it is too old for Hub grants.
struct NodeTraits {
  // The defaults also stand for a machine target, which the grant handlers describe with an empty
  // NodeTraits: no machine above it, not shared, able to take grants.
  std::optional<std::string> daemon;
  bool shared_v2 = false;
  // False unless the node says otherwise, while grants_capable is true unless the node says
  // otherwise.
  bool broker_checked = false;
  bool grants_capable = true;
};

NodeTraits node_traits(HubContext& ctx, const std::string& node_id) {
  NodeTraits out;
  auto fields = ctx.store.load()->node_fields(node_id);
  if (!fields || !fields->is_object()) return out;
  auto text = [&](const char* name) {
    auto it = fields->find(name);
    std::string v = it != fields->end() && it->is_string() ? it->get<std::string>() : "";
    // Lower-cased so that "OpenCode-V2" and "opencode-v2" compare alike. The unsigned char
    // parameter is needed because std::tolower is undefined for negative values.
    std::transform(v.begin(), v.end(), v.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return v;
  };
  auto flag = [&](const char* name) -> std::optional<bool> {
    auto it = fields->find(name);
    // A flag of any type but boolean counts as missing, so "true" as text leaves the default in
    // place.
    if (it == fields->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  // The first non-empty name wins, so lifecycle_daemon_node_id counts only when daemon_node_id is
  // missing, blank or not text.
  for (const char* name : {"daemon_node_id", "lifecycle_daemon_node_id"}) {
    auto it = fields->find(name);
    if (it != fields->end() && it->is_string() && !it->get<std::string>().empty()) {
      out.daemon = it->get<std::string>();
      break;
    }
  }
  const std::string runtime = text("runtime");
  const std::string generation = text("opencode_generation");
  // The runtime "opencode-v2" is enough by itself; a generation of "v2" counts only with a runtime
  // that contains "opencode", so a codex runtime marked v2 isn't shared.
  out.shared_v2 = runtime == "opencode-v2" ||
                  (generation == "v2" && runtime.find("opencode") != std::string::npos);
  out.broker_checked = flag("secret_broker_capable").value_or(false);
  out.grants_capable = flag("grants_capable").value_or(true);
  return out;
}

// Reads the recorded fields of every node listed, all from the store, so the list handlers call it
// before they lock the vault.
ravo::Result<MachineChildren> machine_children(HubContext& ctx, const std::string& network_id) {
  auto nodes = ctx.store.load()->list_nodes({network_id}, std::nullopt);
  if (!nodes) return ravo::Error(nodes.error());
  MachineChildren out;
  for (const auto& n : *nodes) {
    if (!n.contains("node_id") || !n["node_id"].is_string()) continue;
    const std::string id = n["node_id"];
    // A shared service node never inherits its machine's keys.
    const NodeTraits traits = node_traits(ctx, id);
    if (traits.daemon && !traits.shared_v2) out[*traits.daemon].push_back(id);
  }
  return out;
}

// Searches by variable name, not by vault key, which is how callers discover that another key
// already holds the name. The pointer leads into state.grants: use it under the lock and finish
// with it before adding a grant.
const VaultGrant* grant_in_force(const VaultState& state, const std::string& network_id,
                                 const std::string& type, const std::string& id,
                                 const std::string& env_name, int64_t now) {
  for (const auto& g : state.grants) {
    if (g.network_id == network_id && g.target_type == type && g.target_id == id &&
        g.target_env_name == env_name && in_force(g, now)) {
      return &g;
    }
  }
  return nullptr;
}

// Three outcomes: none means refused and answered, 0 means no expiry was asked for, and anything
// else is the moment of expiry in milliseconds.
std::optional<int64_t> expiry_of(const Json& body, httplib::Response& res) {
  auto ttl = optional_integer_field(body, "ttl_seconds");
  if (!ttl) {
    reply_error(res, 400, "invalid_grant_ttl");
    return std::nullopt;
  }
  if (!*ttl) return int64_t{0};
  // From one minute to 365 days. An explicit 0 is refused here, unlike a missing field.
  if (**ttl < 60 || **ttl > 31536000) {
    reply_error(res, 400, "invalid_grant_ttl");
    return std::nullopt;
  }
  // With now at 1,000,000 and a ttl of 3600 the grant ends at 4,600,000.
  return now_ms() + **ttl * 1000;
}

struct TargetRef {
  std::string type;
  std::string id;
};

// One bad entry rejects the whole list. An empty list comes back as an empty vector, so callers
// test for that themselves; repeated targets are kept.
std::optional<std::vector<TargetRef>> read_targets(const Json& body) {
  auto it = body.find("targets");
  if (it == body.end() || !it->is_array()) return std::nullopt;
  std::vector<TargetRef> out;
  for (const auto& t : *it) {
    if (!t.is_object() || !t.contains("target_type") || !t["target_type"].is_string() ||
        !t.contains("target_id") || !t["target_id"].is_string()) {
      return std::nullopt;
    }
    std::string type = t["target_type"];
    if (type != "node" && type != "daemon") return std::nullopt;
    out.push_back({type, t["target_id"]});
  }
  return out;
}

ravo::Result<std::string> new_grant_id() {
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return ravo::Error(uuid.error());
  return "sgr_" + *uuid;
}

void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = admin_caller(ctx, req, res);
  if (!caller) return;
  // Exactly "1" switches the grants on; "true" doesn't.
  const bool with_grants = raw_query_value(req, "include_grants") ==
                           std::optional<std::string>("1");
  // Gathered before the lock so that the vault isn't held during the store reads.
  auto children = machine_children(ctx, caller->network_id);
  if (!children) return reply_internal(res, children.error());
  VaultState& state = vault_state(ctx);
  std::lock_guard lock(state.mutex);
  Json keys = Json::array();
  const int64_t now = now_ms();
  // Indexing a network that has no keys yet makes an empty entry, so its list comes out empty
  // instead of failing.
  for (const auto& [key, e] : state.keys[caller->network_id]) {
    // The row shows the value's length and nothing else about the value.
    Json row{{"key", key},
             {"description", e.description ? Json(*e.description) : Json(nullptr)},
             {"group_name", e.group_name ? Json(*e.group_name) : Json(nullptr)},
             {"delivery_mode", e.delivery_mode},
             {"version", e.version},
             {"value_length", e.length},
             {"updated_at", e.updated_at}};
    if (with_grants) {
      Json grants = Json::array();
      for (const auto& g : state.grants) {
        if (g.network_id == caller->network_id && g.vault_key == key && in_force(g, now)) {
          grants.push_back(grant_json(g, &*children));
        }
      }
      row["grants"] = std::move(grants);
    }
    keys.push_back(std::move(row));
  }
  reply_ok(res, Json{{"network_id", caller->network_id}, {"keys", std::move(keys)}});
}

void handle_grants_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = admin_caller(ctx, req, res);
  if (!caller) return;
  auto key = raw_query_value(req, "key");
  auto target = raw_query_value(req, "target_id");
  const bool inactive = raw_query_value(req, "include_inactive") == std::optional<std::string>("1");
  auto scope = raw_query_value(req, "usage_scope");
  auto children = machine_children(ctx, caller->network_id);
  if (!children) return reply_internal(res, children.error());
  VaultState& state = vault_state(ctx);
  std::lock_guard lock(state.mutex);
  Json grants = Json::array();
  const int64_t now = now_ms();
  for (const auto& g : state.grants) {
    // The filters add up, and a blank one counts as not given. target_id matches a grant's direct
    // target, so asking for a node doesn't bring up the grants of its machine.
    if (g.network_id != caller->network_id) continue;
    if (key && !key->empty() && g.vault_key != *key) continue;
    if (target && !target->empty() && g.target_id != *target) continue;
    if (scope && !scope->empty() && g.usage_scope != *scope) continue;
    // Without include_inactive=1 both revoked and expired grants are left out.
    if (!inactive && !in_force(g, now)) continue;
    grants.push_back(grant_json(g, &*children));
  }
  reply_ok(res, Json{{"network_id", caller->network_id},
                     {"grants", std::move(grants)},
                     {"ttl_supported", !state.without_expiry.contains(caller->network_id)}});
}

// One key to some targets under a variable name; a grant already in force
// with the same key is returned as it is. A deploy lease goes to shared
// OpenCode V2 nodes only, one node at a time, for the deploy keys only, kept
// in memory, and stays pending until the node verifies it; such nodes never
// take a key as a general variable.
void handle_grant(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  auto caller = admin_caller(ctx, req, res);
  if (!caller) return;
  auto key = string_field(*body, "vault_key");
  if (!key || !valid_vault_key(*key)) return reply_error(res, 400, "invalid_vault_key");
  auto env = optional_string_field(*body, "target_env_name");
  if (!env) return reply_error(res, 400, "invalid_target_env_name");
  // Without a name the key's own is used: DB_URL arrives as DB_URL. A blank name isn't a missing
  // one and fails the next test.
  const std::string env_name = env->value_or(*key);
  if (!valid_vault_key(env_name)) return reply_error(res, 400, "invalid_target_env_name");
  auto targets = read_targets(*body);
  if (!targets || targets->empty()) return reply_error(res, 400, "invalid_targets");
  auto scope_field = optional_string_field(*body, "usage_scope");
  auto mode_field = optional_string_field(*body, "delivery_mode");
  if (!scope_field || !mode_field) return reply_error(res, 400, "invalid_usage_scope");
  const std::string scope = scope_field->value_or("default");
  const bool lease = scope == kDeployScope;
  {
    VaultState& state = vault_state(ctx);
    // A short lock just for the two feature switches. It has to end with this block: std::mutex
    // can't be taken twice by one thread, and the function locks it again further down.
    std::lock_guard lock(state.mutex);
    // On a network with leases switched off, the deploy scope is refused exactly like a scope that
    // doesn't exist.
    if ((scope != "default" && !lease) ||
        (lease && state.without_leases.contains(caller->network_id))) {
      return reply_error(res, 400, "invalid_usage_scope");
    }
    // Looks at the raw number because expiry_of knows nothing of the switch. On such a network a
    // positive ttl is refused, while a request without one goes on.
    if (state.without_expiry.contains(caller->network_id) && body->contains("ttl_seconds") &&
        (*body)["ttl_seconds"].is_number() && (*body)["ttl_seconds"].get<double>() > 0) {
      return reply_error(res, 400, "invalid_grant_ttl");
    }
  }
  if (lease) {
    // A lease has to pass three tests in turn: a deploy key, node targets throughout, and
    // memory_only. The first that fails names the error.
    if (!deploy_lease_key(*key)) return reply_error(res, 400, "broker_key_not_allowed");
    if (std::any_of(targets->begin(), targets->end(),
                    [](const TargetRef& t) { return t.type != "node"; })) {
      return reply_error(res, 400, "broker_scope_node_only");
    }
    if (mode_field->value_or("") != "memory_only") {
      return reply_error(res, 400, "broker_scope_requires_memory_only");
    }
  }
  auto expiry = expiry_of(*body, res);
  if (!expiry) return;
  // Filled in step with targets, so traits[i] below belongs to targets[i]. Every target is checked
  // here before the first grant is made.
  std::vector<NodeTraits> traits;
  for (const auto& t : *targets) {
    auto known = target_known(ctx, caller->network_id, t.type, t.id);
    if (!known) return reply_internal(res, known.error());
    if (!*known) return reply_error(res, 404, "target_node_not_found");
    traits.push_back(t.type == "node" ? node_traits(ctx, t.id) : NodeTraits{});
    const NodeTraits& n = traits.back();
    std::optional<std::string> reason;
    // At most one of the three conditions holds: a lease needs a shared node, then a checked
    // broker, and a general grant needs a node that isn't shared.
    if (lease && !n.shared_v2) reason = "external_codex_unsupported";
    if (lease && n.shared_v2 && !n.broker_checked) reason = "secret_broker_not_capable";
    if (!lease && n.shared_v2) reason = "external_secret_server_unsupported";
    if (reason) {
      // The alias only helps the message; if it can't be read the reply carries null.
      auto alias = ctx.store.load()->node_alias(t.id);
      return reply_json(res, 400,
                        Json{{"ok", false},
                             {"error", "grant_target_unsupported"},
                             {"reason", *reason},
                             {"target_alias", alias && *alias ? Json(**alias) : Json(nullptr)}});
    }
  }
  VaultState& state = vault_state(ctx);
  std::lock_guard lock(state.mutex);
  // Tested under the lock that stays held while grants are added, so the key can't be deleted in
  // between.
  if (!state.keys[caller->network_id].contains(*key))
    return reply_error(res, 404, "vault_key_missing");
  const int64_t now = now_ms();
  Json grants = Json::array();
  Json legacy = Json::array();
  for (size_t i = 0; i < targets->size(); ++i) {
    const TargetRef& t = (*targets)[i];
    if (const VaultGrant* g =
            grant_in_force(state, caller->network_id, t.type, t.id, env_name, now)) {
      // A variable holds one key at a time on a target, so the reply names the key that already
      // has it.
      if (g->vault_key != *key) {
        return reply_json(res, 409,
                          Json{{"ok", false},
                               {"error", "target_env_conflict"},
                               {"conflict_vault_key", g->vault_key}});
      }
      // The existing grant stands as it is; a new ttl in this request doesn't extend or shorten
      // it.
      grants.push_back(grant_json(*g));
      continue;
    }
    auto id = new_grant_id();
    if (!id) return reply_internal(res, id.error());
    // Filled by position. The 0 that expiry_of uses for "no expiry" becomes an empty value here,
    // since in_force would read a stored 0 as long expired.
    VaultGrant g{*id,          caller->network_id,
                 *key,         t.type,
                 t.id,         env_name,
                 "active",     *expiry > 0 ? std::optional<int64_t>(*expiry) : std::nullopt,
                 iso_time(now)};
    g.usage_scope = scope;
    // A lease waits in this state until handle_lease_verify turns it to "verified"; a general
    // grant counts as delivered at once.
    g.sync_state = lease ? "pending_verification" : "delivered";
    g.node_grants_capable = traits[i].grants_capable;
    // A node too old for Hub grants still gets the grant; it is listed separately so the client
    // can tell.
    if (!g.node_grants_capable)
      legacy.push_back(Json{{"target_type", t.type}, {"target_id", t.id}});
    state.grants.push_back(g);
    grants.push_back(grant_json(g));
  }
  // One entry per request, however many targets it had.
  audit(state, *caller, lease ? "deploy_lease" : "grant", *key);
  reply_ok(res, Json{{"grants", std::move(grants)},
                     {"notified_count", targets->size()},
                     {"legacy_targets", std::move(legacy)}});
}

// Keys × targets in one request: each cell created, unchanged (directly or
// through the node's machine) or refused for a name another key holds. One
// batch per network at a time.
void handle_batch(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  auto caller = admin_caller(ctx, req, res);
  if (!caller) return;
  auto keys_it = body->find("vault_keys");
  if (keys_it == body->end() || !keys_it->is_array())
    return reply_error(res, 400, "invalid_vault_keys");
  std::vector<std::string> keys;
  for (const auto& k : *keys_it) {
    if (!k.is_string() || !valid_vault_key(k.get<std::string>())) {
      return reply_error(res, 400, "invalid_vault_keys");
    }
    keys.push_back(k);
  }
  auto targets = read_targets(*body);
  if (!targets || keys.empty() || targets->empty()) return reply_error(res, 400, "invalid_targets");
  // Tested left to right, so the product is only formed from sizes already within limits. 50 keys
  // on 4 targets make 200 and pass; 50 on 5 make 250 and don't.
  if (keys.size() > kMaxBatchKeys || targets->size() > kMaxBatchTargets ||
      keys.size() * targets->size() > kMaxBatchCells) {
    return reply_json(
        res, 400,
        Json{{"ok", false},
             {"error", "batch_limit_exceeded"},
             {"message", "单段批量授权最多 50 个密钥、100 个目标，总数不超过 200 项"}});
  }
  auto expiry = expiry_of(*body, res);
  if (!expiry) return;
  // Three lists in step with targets, index by index. Unlike handle_grant, an unknown target isn't
  // refused here but noted, so it spoils its own cells and not the batch.
  std::vector<std::optional<std::string>> hosts;
  std::vector<NodeTraits> traits;
  std::vector<bool> known;
  for (const auto& t : *targets) {
    auto k = target_known(ctx, caller->network_id, t.type, t.id);
    if (!k) return reply_internal(res, k.error());
    known.push_back(*k);
    traits.push_back(t.type == "node" ? node_traits(ctx, t.id) : NodeTraits{});
    hosts.push_back(traits.back().daemon);
  }

  // The store lookups are done; from here to the reply everything happens under one lock.
  VaultState& state = vault_state(ctx);
  std::lock_guard lock(state.mutex);
  if (*expiry > 0 && state.without_expiry.contains(caller->network_id)) {
    return reply_error(res, 400, "invalid_grant_ttl");
  }
  // All keys are checked before the first cell, so one missing key means nothing is granted.
  for (const auto& k : keys) {
    if (!state.keys[caller->network_id].contains(k))
      return reply_error(res, 404, "vault_key_missing");
  }
  // insert reports false when the network is already marked. Every return below this line has to
  // erase the mark, or later batches of the network would be refused.
  if (!state.batches_running.insert(caller->network_id).second) {
    return reply_error(res, 409, "batch_in_progress");
  }
  const int64_t now = now_ms();
  Json results = Json::array();
  // Each cell adds one to total and one to created, unchanged, conflicts or failed, so those four
  // sum to total: 2 keys on 3 targets give 6. not_attempted stays 0.
  Json summary{{"total", 0},     {"created", 0}, {"unchanged", 0},
               {"conflicts", 0}, {"failed", 0},  {"not_attempted", 0}};
  for (const auto& key : keys) {
    // Later cells see the grants of earlier ones, so a target listed twice is created the first
    // time and unchanged the second.
    for (size_t i = 0; i < targets->size(); ++i) {
      const TargetRef& t = (*targets)[i];
      Json cell{{"vault_key", key}, {"target_type", t.type}, {"target_id", t.id}};
      summary["total"] = summary["total"].get<int>() + 1;
      if (!known[i]) {
        cell["ok"] = false;
        cell["error"] = "target_node_not_found";
        summary["failed"] = summary["failed"].get<int>() + 1;
        results.push_back(std::move(cell));
        continue;
      }
      // A batch makes general grants, which shared nodes don't take, so these cells fail without a
      // look at existing grants.
      if (traits[i].shared_v2) {
        cell["ok"] = false;
        cell["error"] = "grant_target_unsupported";
        summary["failed"] = summary["failed"].get<int>() + 1;
        results.push_back(std::move(cell));
        continue;
      }
      const VaultGrant* own = grant_in_force(state, caller->network_id, t.type, t.id, key, now);
      // The machine is asked only when the target has no grant of its own, so a non-null host
      // means that the grant found comes from the machine. The code below relies on this for
      // "inherited" and conflict_source.
      const VaultGrant* host = !own && hosts[i] ? grant_in_force(state, caller->network_id,
                                                                 "daemon", *hosts[i], key, now)
                                                : nullptr;
      if (const VaultGrant* g = own ? own : host) {
        // The variable is always named after the key here, so a conflict comes from a grant made
        // under another name: KEY_B granted earlier as KEY_A blocks KEY_A.
        if (g->vault_key == key) {
          cell["ok"] = true;
          cell["unchanged"] = true;
          cell["grant_id"] = g->grant_id;
          if (host) cell["inherited"] = true;
          summary["unchanged"] = summary["unchanged"].get<int>() + 1;
        } else {
          cell["ok"] = false;
          cell["error"] = "target_env_conflict";
          cell["conflict_vault_key"] = g->vault_key;
          cell["conflict_source"] = host ? "daemon" : t.type;
          summary["conflicts"] = summary["conflicts"].get<int>() + 1;
        }
        results.push_back(std::move(cell));
        continue;
      }
      auto id = new_grant_id();
      if (!id) {
        // This exit leaves the loop early, so it has to clear the mark itself.
        state.batches_running.erase(caller->network_id);
        return reply_internal(res, id.error());
      }
      // Scope and sync state aren't set, so they keep the defaults of VaultGrant.
      VaultGrant g{*id,          caller->network_id,
                   key,          t.type,
                   t.id,         key,
                   "active",     *expiry > 0 ? std::optional<int64_t>(*expiry) : std::nullopt,
                   iso_time(now)};
      g.node_grants_capable = traits[i].grants_capable;
      state.grants.push_back(g);
      cell["ok"] = true;
      cell["created"] = true;
      if (!g.node_grants_capable) cell["legacy"] = true;
      cell["grant_id"] = *id;
      summary["created"] = summary["created"].get<int>() + 1;
      results.push_back(std::move(cell));
    }
    // One entry per key, not per cell, even when every cell was unchanged or failed.
    audit(state, *caller, "grant_batch", key);
  }
  state.batches_running.erase(caller->network_id);
  reply_ok(res, Json{{"network_id", caller->network_id},
                     {"summary", std::move(summary)},
                     {"results", std::move(results)},
                     {"notified_count", targets->size()}});
}

void handle_revoke(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = admin_caller(ctx, req, res);
  if (!caller) return;
  auto segments = raw_segments_after(req, "/api/secrets/grants/");
  if (segments.size() != 1) return reply_error(res, 404, "not_found");
  VaultState& state = vault_state(ctx);
  std::lock_guard lock(state.mutex);
  for (auto& g : state.grants) {
    // The network has to match as well as the id, so a grant of another network is reported as not
    // found.
    if (g.network_id == caller->network_id && g.grant_id == segments[0]) {
      // The grant stays in the list with a new status, which lets include_inactive still show it.
      // Revoking it again gives the same reply and another audit entry.
      g.status = "revoked";
      audit(state, *caller, "revoke", g.vault_key);
      return reply_ok(res, Json{{"grant", grant_json(g)}});
    }
  }
  reply_error(res, 404, "grant_not_found");
}

// PATCH /api/secrets/{key}/policy|meta|group and DELETE /api/secrets/{key}.
void handle_key_change(HubContext& ctx, const httplib::Request& req, httplib::Response& res,
                       bool remove) {
  auto segments = raw_segments_after(req, "/api/secrets/");
  // A delete has the key alone in its address, a PATCH the key and what to change.
  if (segments.size() != (remove ? 1u : 2u)) return reply_error(res, 404, "not_found");
  std::optional<Json> body;
  if (!remove) {
    body = read_json_body(req, res);
    if (!body) return;
  }
  auto caller = admin_caller(ctx, req, res);
  if (!caller) return;
  const std::string& key = segments[0];
  // A shared model configuration that reuses the key keeps it; asked before
  // the vault is locked, so the two stores never wait on each other.
  if (remove) {
    auto users = hub_providers_using_vault_key(ctx, caller->network_id, key);
    if (!users.empty()) {
      return reply_json(
          res, 409,
          Json{{"ok", false}, {"error", "vault_key_in_use_by_provider"}, {"providers", users}});
    }
  }
  VaultState& state = vault_state(ctx);
  std::lock_guard lock(state.mutex);
  // This reference, the iterator and entry below all point into the locked state, so none may be
  // kept past the lock.
  auto& network_keys = state.keys[caller->network_id];
  auto it = network_keys.find(key);
  if (it == network_keys.end()) return reply_error(res, 404, "vault_key_missing");
  VaultEntry& entry = it->second;
  const std::string now = iso_time(now_ms());
  if (remove) {
    int revoked = 0;
    for (auto& g : state.grants) {
      // Goes by status alone, so expired grants still marked active are revoked and counted too:
      // two in force and one expired give 3.
      if (g.network_id == caller->network_id && g.vault_key == key && g.status == "active") {
        g.status = "revoked";
        ++revoked;
      }
    }
    // This destroys what entry refers to; key is still usable because it belongs to the address
    // segments.
    network_keys.erase(it);
    audit(state, *caller, "delete", key);
    return reply_ok(res, Json{{"key", key}, {"revoked_grants", revoked}, {"notified_count", 0}});
  }
  const std::string& what = segments[1];
  if (what == "policy") {
    auto mode = string_field(*body, "delivery_mode");
    if (!mode || (*mode != "disk_0600" && *mode != "memory_only")) {
      return reply_error(res, 400, "invalid_delivery_mode");
    }
    // Writing a key to disk again widens where it lives: only the owner may.
    if (entry.delivery_mode == "memory_only" && *mode == "disk_0600" && !caller->owner) {
      return reply_error(res, 403, "secret_owner_only");
    }
    entry.delivery_mode = *mode;
    // The version rises with each accepted policy request, even one that repeats the current mode;
    // description and group changes move updated_at but not the version.
    ++entry.version;
    entry.updated_at = now;
    audit(state, *caller, "policy", key);
    return reply_ok(res, Json{{"key", key},
                              {"version", entry.version},
                              {"delivery_mode", entry.delivery_mode},
                              {"notified_count", 0}});
  }
  // Description and group share the code below, with meta choosing the field, the limit and the
  // error names.
  const bool meta = what == "meta";
  if (!meta && what != "group") return reply_error(res, 404, "not_found");
  auto text = optional_string_field(*body, meta ? "description" : "group_name");
  if (!text)
    return reply_error(res, 400, meta ? "invalid_secret_description" : "invalid_group_name");
  // A blank text clears the field.
  const std::string value = text->value_or("");
  // Blank means nothing but spaces and tabs, and a missing field counts as blank too. A text that
  // isn't blank is stored as sent, with its outer spaces.
  const bool present = value.find_first_not_of(" \t") != std::string::npos;
  if (present) {
    if (meta && utf8_length(value) > kMaxDescription) {
      return reply_error(res, 400, "invalid_secret_description");
    }
    if (!meta && utf8_length(value) > kMaxGroupName)
      return reply_error(res, 400, "group_name_too_long");
    // A description may hold line breaks, for one; a group name may not hold any control
    // character.
    if (!meta && has_control_characters(value)) return reply_error(res, 400, "invalid_group_name");
    // These texts are shown in the key list, so one that contains a value stored in this network
    // is refused. The function needs the lock, which is held here.
    if (text_holds_vault_value(state, caller->network_id, value)) {
      return reply_error(res, 400,
                         meta ? "description_contains_secret" : "group_name_contains_secret");
    }
  }
  const Json stored = present ? Json(value) : Json(nullptr);
  if (present) {
    (meta ? entry.description : entry.group_name) = value;
  } else {
    (meta ? entry.description : entry.group_name).reset();
  }
  entry.updated_at = now;
  audit(state, *caller, meta ? "meta" : "group", key);
  Json reply{{"key", key}, {"updated_at", now}};
  if (meta) {
    reply["description"] = stored;
    reply["description_updated_at"] = now;
  } else {
    reply["group_name"] = stored;
  }
  reply_ok(res, std::move(reply));
}

void handle_audit(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = admin_caller(ctx, req, res);
  if (!caller) return;
  auto key = raw_query_value(req, "key");
  size_t limit = 50;
  if (auto l = raw_query_value(req, "limit")) {
    try {
      // "0" becomes 1 and "9999" becomes 500; text without a leading number makes stoul throw and
      // ends as 400.
      limit = std::clamp<size_t>(std::stoul(*l), 1, 500);
    } catch (...) {
      return reply_error(res, 400, "invalid limit");
    }
  }
  VaultState& state = vault_state(ctx);
  std::lock_guard lock(state.mutex);
  Json logs = Json::array();
  // Walks backwards for newest first. Entries skipped by the filters don't count towards the
  // limit, so 50 means 50 matching ones.
  for (auto it = state.audit.rbegin(); it != state.audit.rend() && logs.size() < limit; ++it) {
    if ((*it)["network_id"] != caller->network_id) continue;
    if (key && !key->empty() && (*it)["key"] != *key) continue;
    logs.push_back(*it);
  }
  reply_ok(res, Json{{"logs", std::move(logs)}});
}

// A node's own secret requests: none pending in the stand-in, and a store
// operation that the simulated node confirms at once.
void handle_node_secrets(HubContext& ctx, const httplib::Request& req, httplib::Response& res,
                         bool post) {
  auto segments = raw_segments_after(req, "/api/nodes/");
  if (segments.size() < 2 || segments.size() > 3 || segments[1] != "secrets") {
    return reply_error(res, 404, "not_found");
  }
  std::optional<Json> body;
  if (post) {
    // The body must be readable, but nothing in it is used.
    body = read_json_body(req, res);
    if (!body) return;
  }
  auto caller = admin_caller(ctx, req, res);
  if (!caller) return;
  auto known = target_known(ctx, caller->network_id, "node", segments[0]);
  if (!known) return reply_internal(res, known.error());
  if (!*known) return reply_error(res, 404, "node_not_found");
  if (post) {
    // A store operation is posted to the node's secrets as a whole, not to one request id.
    if (segments.size() != 2) return reply_error(res, 404, "not_found");
    auto uuid = ravo::random_uuid_v4();
    if (!uuid) return reply_internal(res, uuid.error());
    // The request is given ten minutes but recorded nowhere.
    return reply_ok(
        res, Json{{"request_id", "nsk_" + *uuid}, {"expires_at", iso_time(now_ms() + 600000)}});
  }
  if (segments.size() == 2) return reply_ok(res, Json{{"pending", Json::array()}});
  // No request ids are kept, so any id given here is reported as succeeded.
  reply_ok(res, Json{{"request_id", segments[2]},
                     {"status", "succeeded"},
                     {"snapshot", nullptr},
                     {"error", nullptr}});
}

// Test API: nodes to grant to, created by alias, optionally under a machine.
void handle_grant_targets(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_id = string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  auto daemon = optional_string_field(*body, "daemon_node_id");
  if (!daemon) return reply_error(res, 400, daemon.error());
  auto aliases = body->find("aliases");
  if (aliases == body->end() || !aliases->is_array())
    return reply_error(res, 400, "aliases must be a list");
  auto network = target_network(ctx, *who, *network_id, res);
  if (!network) return;
  Json ids = Json::array();
  for (const auto& alias : *aliases) {
    if (!alias.is_string() || alias.get<std::string>().empty()) {
      return reply_error(res, 400, "aliases must be non-empty text");
    }
    // Finds before it creates, so sending the same alias again yields the same node.
    auto node =
        ctx.store.load()->find_or_create_node(*network, alias.get<std::string>(), std::nullopt);
    if (!node) return reply_internal(res, node.error());
    if (*daemon) {
      // The field that node_traits reads first, which is how these nodes come to inherit the
      // machine's grants.
      auto merged =
          ctx.store.load()->merge_node_fields(node->node_id, Json{{"daemon_node_id", **daemon}});
      if (!merged) return reply_internal(res, merged.error());
    }
    ids.push_back(node->node_id);
  }
  reply_ok(res, Json{{"node_ids", std::move(ids)}});
}

// Test API: a network's Hub acting older, without grant expiry or deploy
// leases (both on unless switched off here).
void handle_vault_features(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_id = string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  auto expiry = optional_bool_field(*body, "grant_expiry");
  auto leases = optional_bool_field(*body, "deploy_leases");
  if (!expiry || !leases) return reply_error(res, 400, "flags must be true or false");
  auto network = target_network(ctx, *who, *network_id, res);
  if (!network) return;
  VaultState& state = vault_state(ctx);
  std::lock_guard lock(state.mutex);
  // The sets name the networks where a feature is off, so one never mentioned has both on. A flag
  // left out changes nothing; true removes the network and false adds it.
  auto set = [&](std::set<std::string>& off, const std::optional<bool>& on) {
    if (!on) return;
    if (*on) {
      off.erase(*network);
    } else {
      off.insert(*network);
    }
  };
  set(state.without_expiry, *expiry);
  set(state.without_leases, *leases);
  reply_ok(res, Json::object());
}

// Test API: a node's deploy tool verified its pending leases.
void handle_lease_verify(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_id = string_field(*body, "network_id");
  auto node_id = string_field(*body, "node_id");
  if (!network_id || !node_id) return reply_error(res, 400, "network_id and node_id are needed");
  auto network = target_network(ctx, *who, *network_id, res);
  if (!network) return;
  VaultState& state = vault_state(ctx);
  std::lock_guard lock(state.mutex);
  int verified = 0;
  for (auto& g : state.grants) {
    // Only leases still waiting are touched, so a second call for the same node reports 0.
    if (g.network_id == *network && g.target_id == *node_id && g.usage_scope == kDeployScope &&
        g.sync_state == "pending_verification") {
      g.sync_state = "verified";
      ++verified;
    }
  }
  reply_ok(res, Json{{"verified", verified}});
}

}  // namespace

// Handlers all reach the vault through here, and each locks the state's mutex itself before
// reading or changing it.
VaultState& vault_state(const HubContext& ctx) { return context_state<VaultState>(ctx); }

// Values are known only by length and hash, so every stretch of the text as long as a stored value
// is hashed and compared. A value of length 3 against "xabcx" tries "xab", "abc" and "bcx". The
// caller must hold the state's lock, and the work grows with text length times keys.
bool text_holds_vault_value(const VaultState& state, const std::string& network_id,
                            const std::string& text) {
  auto network_keys = state.keys.find(network_id);
  if (network_keys == state.keys.end()) return false;
  for (const auto& [key, entry] : network_keys->second) {
    // A value longer than the text can't be in it, and an empty one would be found in every text.
    if (entry.length == 0 || entry.length > text.size()) continue;
    for (size_t at = 0; at + entry.length <= text.size(); ++at) {
      if (token_hash(std::string_view(text).substr(at, entry.length)) == entry.sha256) return true;
    }
  }
  return false;
}

// The handlers keep a reference to ctx, so it must outlive the server.
void add_secret_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/secrets", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_list(ctx, req, res);
  });
  http.Get("/api/secrets/audit", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_audit(ctx, req, res);
  });
  http.Get("/api/secrets/grants", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_grants_list(ctx, req, res);
  });
  http.Post("/api/secrets/grants", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_grant(ctx, req, res);
  });
  http.Post(
      "/api/secrets/grants/batch",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_batch(ctx, req, res); });
  // Can't collide with the key deletion below, whose pattern allows just one segment after
  // /api/secrets/.
  http.Delete(R"(/api/secrets/grants/[^/]+)",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_revoke(ctx, req, res);
              });
  // Any lower-case word matches as the last segment; handle_key_change sorts out policy, meta and
  // group and answers 404 to the rest.
  http.Patch(R"(/api/secrets/[^/]+/[a-z]+)",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               handle_key_change(ctx, req, res, false);
             });
  http.Delete(R"(/api/secrets/[^/]+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_key_change(ctx, req, res, true);
  });
  // The optional last segment separates the list of pending requests from the state of a single
  // one.
  http.Get(R"(/api/nodes/[^/]+/secrets(/[^/]+)?)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_node_secrets(ctx, req, res, false);
           });
  http.Post(R"(/api/nodes/[^/]+/secrets)",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_node_secrets(ctx, req, res, true);
            });
  // These routes change vault and node data for tests, so they exist only when the test API is on.
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/vault-features",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_vault_features(ctx, req, res);
              });
    http.Post("/api/standin/deploy-leases/verify",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_lease_verify(ctx, req, res);
              });
    http.Post("/api/standin/grant-targets",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_grant_targets(ctx, req, res);
              });
  }
}

}  // namespace tessiva

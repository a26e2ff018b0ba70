/*
 * Simulates the secret stores of nodes and daemons behind an asynchronous request protocol.
 * provider_snapshot_call routes an action, checks that the caller owns the network, works out the
 * result at once and files it as a request; the client then polls with "secret_read" until the
 * request's time has come. Test routes queue scripted answers and fill the vault from which a put
 * can take its value. Stores, requests and scripts hang on the HubContext under one mutex, and the
 * vault has its own.
 */
#include "mcp_node_secrets.h"

#include "api_token.h"
#include "context_state.h"
#include "mcp_hub_providers.h"
#include "route_helpers.h"
#include "secret_vault.h"

#include "common/uuid.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <regex>

namespace tessiva {

namespace {

// Counted in bytes, not characters, so text outside ASCII reaches the limit sooner.
constexpr size_t kValueMaxBytes = 8192;

// Only the hash and the length are kept; the text of a secret is not stored here.
struct StoredValue {
  std::string sha256;
  size_t length = 0;
};

// The revision starts at 0, so the first put to a fresh store must send 0. It rises by one for
// each put and for each delete that removed something.
struct Store {
  int64_t revision = 0;
  std::map<std::string, StoredValue> keys;
};

// The outcome is fixed when the request is made; ready_at_ms only delays when read_request shows
// it. user_id ties the request to the person who made it.
struct SecretRequest {
  std::string request_id;
  std::string network_id;
  std::string user_id;
  std::string status = "pending";
  std::string error;
  Json snapshot;
  int64_t ready_at_ms = 0;
};

// One scripted answer of the simulated node.
struct Responder {
  // The defaults describe a node that answers at once and succeeds, which is also what happens
  // when no script is queued.
  int64_t delay_ms = 0;
  std::string status = "succeeded";
  Json override = Json::object();
  bool stay_pending = false;
  int times = 1;  // 0: until replaced
};

// The mutex covers all three containers. Code that also needs the vault takes this mutex first and
// the vault's second; keep that order, as the reverse could deadlock.
struct SecretState {
  std::mutex mutex;
  std::map<std::string, Store> stores;  // by "node:" or "daemon:" + id
  std::map<std::string, SecretRequest> requests;
  std::deque<Responder> responders;
};

SecretState& state_of(const HubContext& ctx) { return context_state<SecretState>(ctx); }

ToolAnswer payload(const Json& body) { return ToolAnswer{compact_json(body), false}; }
ToolAnswer refusal(std::string_view code) { return payload(Json{{"ok", false}, {"error", code}}); }

std::optional<std::string> text_arg(const Json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

// "API_KEY" and "_X1" pass; "api_key", "1KEY" and names over 128 characters do not. The pattern is
// static so that it is compiled once and not on each call.
bool valid_key(const std::string& key) {
  static const std::regex form(R"(^[A-Z_][A-Z0-9_]{0,127}$)");
  return std::regex_match(key, form);
}

bool valid_value(const std::string& value) {
  return !value.empty() && value.size() <= kValueMaxBytes && value.find('\0') == std::string::npos;
}

// Lists key names with their source, never a hash or a length. Exactly one of daemon_node_id and
// node_id is set, the other is null.
Json snapshot_of(const Store& store, const std::string& network_id, bool node_scope,
                 const std::string& id) {
  Json keys = Json::array();
  for (const auto& [key, value] : store.keys) {
    keys.push_back(Json{{"key", key}, {"source", node_scope ? "node" : "daemon"}});
  }
  return Json{{"network_id", network_id},
              {"daemon_node_id", node_scope ? Json(nullptr) : Json(id)},
              {"node_id", node_scope ? Json(id) : Json(nullptr)},
              {"revision", store.revision},
              {"activation", "next_start"},
              {"keys", std::move(keys)}};
}

// Whether the scope's node or machine is of the network. An error text on
// a storage failure.
ravo::Result<bool> scope_in_network(HubContext& ctx, bool node_scope, const std::string& id,
                                    const std::string& network_id) {
  HubStore& store = *ctx.store.load();
  if (node_scope) {
    auto home = store.node_network(id);
    if (!home) return ravo::Error(home.error());
    // An unknown node has no network, and an empty optional never equals a filled one, so the
    // answer is false and not an error.
    return *home == std::optional<std::string>(network_id);
  }
  auto daemons = store.list_daemons({network_id});
  if (!daemons) return ravo::Error(daemons.error());
  for (const auto& d : *daemons) {
    if (d.value("daemon_node_id", "") == id) return true;
  }
  return false;
}

ToolAnswer read_request(SecretState& state, const Principal& who, const Json& args) {
  auto id = text_arg(args, "id");
  if (!id) return refusal("request_id_required");
  std::lock_guard lock(state.mutex);
  auto it = state.requests.find(*id);
  // Another person's request is answered like an unknown id, so the reply does not reveal that it
  // exists.
  if (it == state.requests.end() || it->second.user_id != who.user_id) {
    return refusal("request_not_found");
  }
  const SecretRequest& r = it->second;
  // A request that a script holds back keeps the status "pending" and so never becomes ready,
  // whatever its time says. Until a request is ready, its snapshot and error are sent as null.
  const bool ready = r.status != "pending" && now_ms() >= r.ready_at_ms;
  Json reply{{"ok", true}, {"request_id", r.request_id}, {"status", ready ? r.status : "pending"}};
  reply["snapshot"] = ready && r.status == "succeeded" ? r.snapshot : Json(nullptr);
  reply["error"] = ready && !r.error.empty() ? Json(r.error) : Json(nullptr);
  return payload(reply);
}

}  // namespace

Json provider_snapshot_tool_entry() {
  return Json{{"name", kProviderSnapshotTool},
              {"description", "Read and change the secret stores of nodes and machine supervisors"},
              {"inputSchema", Json{{"type", "object"},
                                   {"properties", Json{{"action", Json{{"type", "string"}}},
                                                       {"id", Json{{"type", "string"}}},
                                                       {"network_id", Json{{"type", "string"}}},
                                                       {"revision", Json{{"type", "integer"}}},
                                                       {"provider", Json{{"type", "object"}}}}},
                                   {"required", Json::array({"action"})}}}};
}

ToolAnswer provider_snapshot_call(HubContext& ctx, const Principal& who, const Json& args) {
  if (!args.is_object()) return refusal("invalid_arguments");
  if (who.kind != TokenKind::user) return refusal("user_token_required");
  auto action = text_arg(args, "action");
  if (!action) return refusal("action_required");
  SecretState& state = state_of(ctx);
  // Reads and the hub provider actions leave here, before the owner check below. read_request
  // makes its own check by user id.
  if (*action == "secret_read") return read_request(state, who, args);
  if (is_hub_provider_action(*action)) return hub_provider_call(ctx, who, *action, args);

  std::string op;
  bool node_scope = false;
  // The prefix picks the scope and the rest is the operation: "node_secret_put" is a put on a
  // node, "secret_put" one on a daemon. Without a matching prefix op stays empty and is refused as
  // unsupported.
  for (const char* prefix : {"node_secret_", "secret_"}) {
    if (action->rfind(prefix, 0) == 0) {
      node_scope = std::string_view(prefix) == "node_secret_";
      op = action->substr(std::string_view(prefix).size());
      break;
    }
  }
  if (op != "list" && op != "put" && op != "delete" && op != "reload") {
    return refusal("unsupported");
  }
  auto id = text_arg(args, "id");
  auto network_id = text_arg(args, "network_id");
  if (!id || !network_id) return refusal("invalid_secret_input");
  HubStore& hub = *ctx.store.load();
  auto role = hub.member_role(*network_id, who.user_id);
  if (!role) return ToolAnswer{"internal_error: storage failure", true};
  // Every operation needs the owner, listing included; an admin is refused, and so is somebody
  // with no role.
  if (*role != std::optional<std::string>("owner")) return refusal("secret_admin_required");
  auto known = scope_in_network(ctx, node_scope, *id, *network_id);
  if (!known) return ToolAnswer{"internal_error: storage failure", true};
  if (!*known) return refusal("forbidden");

  const Json provider = args.contains("provider") && args["provider"].is_object() ? args["provider"]
                                                                                  : Json::object();
  std::optional<std::string> key = text_arg(provider, "key");
  std::optional<int64_t> revision;
  if (args.contains("revision") && args["revision"].is_number_integer()) {
    revision = args["revision"].get<int64_t>();
  }
  // A put and a delete must name a key and the revision they are based on. A list or reload needs
  // neither, but a malformed key is still refused just below.
  if ((op == "put" || op == "delete") && (!key || !valid_key(*key) || !revision)) {
    return refusal("invalid_secret_input");
  }
  if (key && !valid_key(*key)) return refusal("invalid_secret_input");

  // Held to the end, so that the revision check, the change to the store, the script taken and the
  // filed request belong together.
  std::lock_guard lock(state.mutex);
  std::optional<StoredValue> value;
  if (op == "put") {
    if (provider.value("from_vault", false)) {
      // The vault may hold the value under another name: with key "DB_PASS" and vault_key
      // "SHARED_PASS", the value of the second is stored under the first. Without vault_key both
      // names are the same.
      std::string vault_key = text_arg(provider, "vault_key").value_or(*key);
      VaultState& vault = vault_state(ctx);
      std::lock_guard vault_lock(vault.mutex);
      auto network_keys = vault.keys.find(*network_id);
      if (network_keys == vault.keys.end()) return refusal("vault_key_missing");
      auto found = network_keys->second.find(vault_key);
      if (found == network_keys->second.end()) return refusal("vault_key_missing");
      // The vault entry's hash and length are taken over as they are, so a later change in the
      // vault does not reach this store.
      value = StoredValue{found->second.sha256, found->second.length};
    } else {
      auto typed = text_arg(provider, "value");
      if (!typed || !valid_value(*typed)) return refusal("invalid_secret_input");
      value = StoredValue{token_hash(*typed), typed->size()};
    }
  }

  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return ToolAnswer{"internal_error: no request id", true};
  SecretRequest request;
  request.request_id = (node_scope ? "nsk_" : "dsk_") + *uuid;
  request.network_id = *network_id;
  request.user_id = who.user_id;

  Responder script;
  // Reached only after all refusals, so a refused call does not use up a script. The script is
  // copied before its count goes down: one with times 2 serves this call and the next and is
  // removed on the second.
  if (!state.responders.empty()) {
    script = state.responders.front();
    if (script.times > 0 && --state.responders.front().times == 0) state.responders.pop_front();
  }
  // The scope is part of the name, so a node and a daemon with the same id have separate stores.
  // The first access creates an empty one.
  Store& store = state.stores[(node_scope ? "node:" : "daemon:") + *id];
  // A script that stays pending skips the change as well: the store keeps its keys and revision,
  // and the request is filed without a result.
  if (!script.stay_pending) {
    // With the store at 3, a put based on 2 fails with revision_conflict, changes nothing and
    // carries no snapshot. The client sees this only through secret_read, not in the reply to the
    // put.
    if ((op == "put" || op == "delete") && *revision != store.revision) {
      request.status = "failed";
      request.error = "revision_conflict";
    } else {
      if (op == "put") {
        store.keys[*key] = *value;
        ++store.revision;
      } else if (op == "delete") {
        // Deleting a key that is not there succeeds without raising the revision, so other
        // clients' revisions stay good.
        if (store.keys.erase(*key) > 0) ++store.revision;
      }
      request.status = script.status;
      // Taken after the change, so it shows the new revision and keys. The script's fields are
      // laid over it afterwards and win over the real ones.
      request.snapshot = snapshot_of(store, *network_id, node_scope, *id);
      for (const auto& [field, v] : script.override.items()) request.snapshot[field] = v;
    }
    request.ready_at_ms = now_ms() + script.delay_ms;
  }
  state.requests[request.request_id] = request;
  // The reply says "pending" even when the result is already known, so clients have to go through
  // secret_read.
  return payload(Json{{"ok", true},
                      {"status", "pending"},
                      {"request_id", request.request_id},
                      {"pending", Json::array()}});
}

namespace {

// Adds a script to the end of the queue, where it waits until those before it are used up. Only
// the kind "secret" is taken.
void handle_responder(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  if (body->value("kind", "") != "secret") return reply_error(res, 400, "unknown responder kind");
  Responder r;
  r.delay_ms = body->value("delay_ms", int64_t{0});
  r.status = body->value("status", std::string("succeeded"));
  r.stay_pending = body->value("stay_pending", false);
  r.times = body->value("times", 1);
  if (body->contains("override")) {
    if (!(*body)["override"].is_object())
      return reply_error(res, 400, "override must be an object");
    r.override = Json::parse((*body)["override"].dump());
  }
  SecretState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  // Queued under the same mutex that provider_snapshot_call holds while it takes a script.
  state.responders.push_back(std::move(r));
  reply_ok(res, Json::object());
}

void handle_vault(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = string_field(*body, "network_id");
  auto key = string_field(*body, "key");
  auto value = string_field(*body, "value");
  for (const auto* field : {&network, &key, &value}) {
    if (!*field) return reply_error(res, 400, field->error());
  }
  // The same rules as for a put with a typed value, so whatever the vault holds is also fit for a
  // store.
  if (!valid_key(*key) || !valid_value(*value))
    return reply_error(res, 400, "invalid_secret_input");
  auto description = optional_string_field(*body, "description");
  auto group = optional_string_field(*body, "group_name");
  if (!description || !group) return reply_error(res, 400, "description and group_name are text");
  VaultState& vault = vault_state(ctx);
  std::lock_guard lock(vault.mutex);
  // Creates the network and the entry when they are new and overwrites an existing entry in full.
  // A put with from_vault finds a value only after this has run for its network and key.
  VaultEntry& entry = vault.keys[*network][*key];
  entry.sha256 = token_hash(*value);
  entry.length = value->size();
  entry.description = *description;
  entry.group_name = *group;
  entry.updated_at = iso_time(now_ms());
  reply_ok(res, Json::object());
}

}  // namespace

// Without the test_api setting neither route exists. The handlers keep a reference to ctx, so it
// must outlive the server.
void add_node_secret_standin_routes(httplib::Server& http, HubContext& ctx) {
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/responder", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_responder(ctx, req, res);
  });
  http.Post("/api/standin/vault", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_vault(ctx, req, res);
  });
}

}  // namespace tessiva

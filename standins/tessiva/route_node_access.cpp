// Per-node settings a person changes from the desktop: permission mode,
// allow-lists, avatar, grants and attributes, the node's configuration, the
// lifecycle audit those writes leave, machine names, people's grants and the
// network's permission report. A node of a network the caller is not in is
// refused 403; an unknown one 404.
#include "admin_scope.h"
#include "mcp_node_config.h"
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <charconv>

namespace tessiva {

namespace {

// The values the grant editor offers; the Hub accepts only these.
const std::vector<std::string> kCapabilities = {"task", "message", "lifecycle", "secrets"};
const std::vector<std::string> kScopeKinds = {"network", "node", "user", "department"};
const std::vector<std::string> kLevels = {"none", "read", "write", "admin"};
// What a node's own grants may also name: the management rights over other
// nodes' schedules, boards and rules files, permissions, and the lifecycle.
const std::vector<std::string> kNodeCapabilities = {"schedules",   "board",          "rules",
                                                    "permissions", "node_lifecycle", "node_delete"};
// These have no read level: "permissions" with "read" is refused, while "schedules" with "read"
// passes.
const std::vector<std::string> kEditOnly = {"permissions", "node_lifecycle", "node_delete"};

// Judges one grant against the node-only set, whose levels are "read" and "edit" rather than those
// in kLevels. A "board" grant at "write" is therefore unknown, and so is one with the scope kind
// "user". The caller must have made sure that the fields exist and are texts.
bool node_grant_known(const Json& g) {
  if (!contains(kNodeCapabilities, g["capability"])) return false;
  if (g["scope_kind"] != "network" && g["scope_kind"] != "department" && g["scope_kind"] != "node")
    return false;
  if (g["level"] == "edit") return true;
  return g["level"] == "read" && !contains(kEditOnly, g["capability"]);
}

Json string_list(const std::vector<std::string>& values) {
  Json out = Json::array();
  for (const auto& v : values) out.push_back(v);
  return out;
}

// A node that has passed the checks in node_target. The network is the one the store has for the
// node, not one the caller named, and the alias is empty when the node has none.
struct NodeTarget {
  std::string node_id;
  std::string network_id;
  std::string alias;
  std::string action;  // the path's last segment
};

// The raw path after the prefix splits at its last "/": the node id (decoded
// once, so an encoded "/" stays part of it) and the action.
std::optional<NodeTarget> node_target(HubContext& ctx, const Principal& who,
                                      const httplib::Request& req, httplib::Response& res) {
  // Works on the raw target, because a decoded path could no longer tell an encoded slash from a
  // separator. "/api/nodes/n%2F1/config?light=1" leaves "n%2F1/config", which gives the id "n/1"
  // and the action "config".
  std::string_view target(req.target);
  target = target.substr(0, target.find('?'));
  constexpr std::string_view kPrefix = "/api/nodes/";
  std::string_view rest = target.substr(kPrefix.size());
  auto slash = rest.rfind('/');
  // No slash means that no action was given, a slash at 0 that the id is empty.
  if (slash == std::string_view::npos || slash == 0) {
    reply_error(res, 404, "not_found");
    return std::nullopt;
  }
  NodeTarget node{percent_decode(rest.substr(0, slash), false), "", "",
                  std::string(rest.substr(slash + 1))};
  HubStore& store = *ctx.store.load();
  auto network = store.node_network(node.node_id);
  if (!network) {
    reply_internal(res, network.error());
    return std::nullopt;
  }
  // Two layers: a failed Result is a store error, an empty optional inside a good one is an
  // unknown node. The 404 for it comes before the networks are looked at.
  if (!*network) {
    reply_error(res, 404, "not_found");
    return std::nullopt;
  }
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  auto scoped = raw_query_value(req, "network_id");
  // Both the node's network and a network named in the query must be visible, or the answer is
  // 403. With a node in A and a caller in A and B, network_id=C is refused here, while
  // network_id=B gets past this and ends in the 404 below.
  if (!contains(*networks, **network) ||
      (scoped && !scoped->empty() && !contains(*networks, *scoped))) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  if (scoped && !scoped->empty() && *scoped != **network) {
    reply_error(res, 404, "not_found");
    return std::nullopt;
  }
  node.network_id = **network;
  auto alias = store.node_alias(node.node_id);
  if (!alias) {
    reply_internal(res, alias.error());
    return std::nullopt;
  }
  node.alias = alias->value_or("");
  return node;
}

// Builds the error body for one bad field. The field "mode" gives "invalid_mode" as both error and
// reason, and the message puts the field name in front of the hint.
void reply_invalid(httplib::Response& res, const std::string& field, const std::string& hint) {
  reply_json(res, 400,
             Json{{"ok", false},
                  {"error", "invalid_" + field},
                  {"reason", "invalid_" + field},
                  {"hint", hint},
                  {"message", "`" + field + "` " + hint}});
}

// A list of texts, or null to clear; anything else is none.
std::optional<Json> text_list_or_null(const nlohmann::json& value) {
  // Three outcomes must stay apart: a JSON null clears the list, an array (an empty one too)
  // replaces it, and an empty optional tells the caller to refuse. One entry that is not a text
  // refuses the whole list.
  if (value.is_null()) return Json(nullptr);
  if (!value.is_array()) return std::nullopt;
  Json out = Json::array();
  for (const auto& entry : value) {
    if (!entry.is_string()) return std::nullopt;
    out.push_back(entry.get<std::string>());
  }
  return out;
}

// Stores the fields, then writes the audit row under the caller's username. TRY returns early when
// the merge fails, so no audit row is written for a change that was not stored.
ravo::Result<void> save(HubContext& ctx, const Principal& who, const NodeTarget& node,
                        const Json& fields, const std::string& action) {
  TRY(ctx.store.load()->merge_node_fields(node.node_id, fields));
  return ctx.store.load()->add_node_audit(node.network_id, node.node_id, action, who.username);
}

// Does not refuse bad input, unlike the limit of a message list. from_chars leaves the value alone
// when it cannot read a number, so "abc" gives 50; "20x" gives 20, "0" gives 1 and "1000" gives
// 200.
int64_t audit_limit(const httplib::Request& req) {
  auto text = raw_query_value(req, "limit");
  int64_t value = 50;
  if (text) std::from_chars(text->data(), text->data() + text->size(), value);
  return std::clamp<int64_t>(value, 1, 200);
}

// Returns the cleaned list, or an empty optional when the body has no valid one, which callers
// turn into a 400. An empty array is valid and takes all grants away. One bad entry refuses the
// whole list, so a partial set is not stored.
ravo::Result<std::optional<Json>> valid_grants(const nlohmann::json& body, bool of_node = false) {
  if (!body.contains("grants") || !body["grants"].is_array()) return std::optional<Json>();
  Json grants = Json::array();
  for (const auto& g : body["grants"]) {
    if (!g.is_object()) return std::optional<Json>();
    Json entry = Json::object();
    // All four keys must be texts, scope_id included even where the scope is the whole network.
    // Copying key by key also drops whatever else the entry carried.
    for (const char* key : {"capability", "scope_kind", "scope_id", "level"}) {
      if (!g.contains(key) || !g[key].is_string()) return std::optional<Json>();
      entry[key] = g[key].get<std::string>();
    }
    bool known = contains(kCapabilities, entry["capability"]) &&
                 contains(kScopeKinds, entry["scope_kind"]) && contains(kLevels, entry["level"]);
    // The general lists count for people and nodes alike; the node-only set is tried just for a
    // node. A "rules" grant at "edit" passes for a node and is refused for a person.
    if (!known && !(of_node && node_grant_known(entry))) return std::optional<Json>();
    // A network-wide grant of a node has no narrower target, so whatever id was sent is blanked
    // before it is stored.
    if (of_node && entry["scope_kind"] == "network") entry["scope_id"] = "";
    grants.push_back(std::move(entry));
  }
  return std::optional<Json>(std::move(grants));
}

// Adds to a reply the choices a grant editor can offer, so that reading and writing grants answer
// in the same shape. For a node the node-only capabilities follow the general ones.
Json grant_lists(Json body, bool of_node = false) {
  Json capabilities = string_list(kCapabilities);
  if (of_node) {
    for (const auto& c : kNodeCapabilities) capabilities.push_back(c);
  }
  body["capabilities"] = std::move(capabilities);
  body["scopes"] = string_list(kScopeKinds);
  body["levels"] = string_list(kLevels);
  return body;
}

// Serves the node reads, told apart by the last path segment. Access is settled in node_target
// before the action is looked at, so an unknown action of a foreign node gives 403, not 404. The
// config action reads through node_config_after_read; the others take the stored fields as they
// are.
void handle_node_get(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto node = node_target(ctx, *who, req, res);
  if (!node) return;
  auto fields = node->action == "config" ? node_config_after_read(*ctx.store.load(), node->node_id)
                                         : ctx.store.load()->node_fields(node->node_id);
  if (!fields) return reply_internal(res, fields.error());
  if (node->action == "config") {
    // The keys named here are present even when the node has stored nothing, each with its
    // default: revision 1, null models, empty lists, capabilities false.
    Json config{{"node_id", node->node_id},
                {"alias", node->alias},
                {"config_revision", fields->value("config_revision", Json(1))},
                {"model", fields->value("model", Json(nullptr))},
                {"model_effective", fields->value("model_effective", Json(nullptr))},
                {"modelVariant", fields->value("modelVariant", Json(nullptr))},
                {"flags", fields->value("flags", Json::object())},
                {"agent", fields->value("agent", Json(nullptr))},
                {"agents", fields->value("agents", Json::array())},
                {"config_update_capable", fields->value("config_update_capable", false)},
                {"codex_hot_config_capable", fields->value("codex_hot_config_capable", false)},
                {"opencode_variant_config_capable",
                 fields->value("opencode_variant_config_capable", false)},
                {"last_update", fields->value("last_update", Json(nullptr))},
                {"codex_models", fields->value("codex_models", Json::array())},
                {"codex_model_efforts", fields->value("codex_model_efforts", Json::array())}};
    for (auto& [key, value] : fields->items()) {
      // The simulated node's own bookkeeping is not part of its config.
      if (key.rfind("standin_config_", 0) == 0) continue;
      // Adds the remaining stored fields without replacing a key set above, so a stored "node_id"
      // or "alias" cannot displace the values from node_target.
      if (!config.contains(key)) config[key] = value;
    }
    return reply_ok(res, std::move(config));
  }
  if (node->action == "grants") {
    return reply_ok(res, grant_lists(Json{{"node_id", node->node_id},
                                          {"grants", fields->value("grants", Json::array())}},
                                     true));
  }
  // The path spells the action with hyphens, the stored field with underscores. Edits are listed
  // without a look at expires_at, so a lapsed one can still read "pending" here; edit_refusal is
  // where the time is weighed.
  if (node->action == "external-schedule-edits") {
    return reply_ok(res, Json{{"node_id", node->node_id},
                              {"edits", fields->value("external_schedule_edits", Json::array())}});
  }
  if (node->action == "lifecycle-audit") {
    auto audits =
        ctx.store.load()->list_node_audit(node->network_id, node->node_id, audit_limit(req));
    if (!audits) return reply_internal(res, audits.error());
    // Taken before the reply is built, because release_value hands the rows over and a size read
    // after it would no longer count them.
    int64_t count = static_cast<int64_t>(audits->size());
    return reply_ok(res, Json{{"audits", audits.release_value()},
                              {"count", count},
                              {"node_id", node->node_id},
                              {"network_id", node->network_id}});
  }
  reply_error(res, 404, "not_found");
}

// Serves the node writes. The stored fields are read once, ahead of the action, and stand for the
// state before the change: the previous mode and the current attribute revision come from them.
// Each action checks its input fully, then stores through save, which leaves the audit row.
void handle_node_put(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto node = node_target(ctx, *who, req, res);
  if (!node) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto fields = ctx.store.load()->node_fields(node->node_id);
  if (!fields) return reply_internal(res, fields.error());
  const std::string& action = node->action;

  if (action == "permission-mode") {
    if (!body->contains("mode") || !(*body)["mode"].is_string() ||
        (*body)["mode"].get<std::string>().empty()) {
      return reply_invalid(res, "mode", "must be a non-empty text");
    }
    std::string mode = (*body)["mode"];
    Json previous = fields->value("permission_mode", Json(nullptr));
    auto saved = save(ctx, *who, *node, Json{{"permission_mode", mode}}, "permission_mode_changed");
    if (!saved) return reply_internal(res, saved.error());
    return reply_ok(
        res, Json{{"node_id", node->node_id}, {"permission_mode", mode}, {"previous", previous}});
  }
  // Ties a path action to its key. The same key names the list in the body, in the stored fields
  // and in the reply, so a new allow-list needs just one more entry in the loop below.
  struct AllowList {
    const char* action;
    const char* key;
  };
  for (const AllowList list :
       {AllowList{"peer-allowlist", "peers"}, AllowList{"tool-allowlist", "tools"},
        AllowList{"inbox-allowlist", "senders"}}) {
    if (action != list.action) continue;
    // A missing key is refused rather than read as null, so a list is cleared by an explicit null
    // and not by a forgotten field.
    auto value = body->contains(list.key) ? text_list_or_null((*body)[list.key]) : std::nullopt;
    if (!value) return reply_invalid(res, list.key, "must be a list of texts or null");
    // With 201 peers the answer is "too_many_peers" and limit 200; the same number of tools is
    // accepted.
    const size_t limit = std::string_view(list.key) == "tools" ? 500 : 200;
    if (value->is_array() && value->size() > limit) {
      return reply_json(
          res, 400,
          Json{{"ok", false}, {"error", std::string("too_many_") + list.key}, {"limit", limit}});
    }
    // The audit action keeps the hyphen of the path, as in "peer-allowlist_changed".
    auto saved =
        save(ctx, *who, *node, Json{{list.key, *value}}, std::string(list.action) + "_changed");
    if (!saved) return reply_internal(res, saved.error());
    return reply_ok(res, Json{{"node_id", node->node_id}, {list.key, *value}});
  }
  if (action == "avatar") {
    // Here a missing key does count as null and clears the avatar, unlike the allow-lists above.
    const auto value = body->value("avatar_url", nlohmann::json());
    // The order matters: the type is checked before the text is taken out, since get throws on a
    // value that is not a string. The size is in bytes.
    if (!value.is_null() && (!value.is_string() || value.get<std::string>().size() > 4096 ||
                             has_control_characters(value.get<std::string>()))) {
      return reply_invalid(res, "avatar_url", "must be a text of at most 4096 bytes or null");
    }
    Json url = value.is_null() ? Json(nullptr) : Json(value.get<std::string>());
    auto saved = save(ctx, *who, *node, Json{{"avatar_url", url}}, "avatar_changed");
    if (!saved) return reply_internal(res, saved.error());
    return reply_ok(res, Json{{"node_id", node->node_id}, {"avatar_url", url}});
  }
  if (action == "grants") {
    auto grants = valid_grants(*body, true);
    if (!grants) return reply_internal(res, grants.error());
    if (!*grants) return reply_invalid(res, "grants", "must be a list of known grants");
    auto saved = save(ctx, *who, *node, Json{{"grants", **grants}}, "grants_changed");
    if (!saved) return reply_internal(res, saved.error());
    return reply_ok(res, grant_lists(Json{{"node_id", node->node_id}, {"grants", **grants}}, true));
  }
  if (action == "attrs") {
    // The base revision is optional. Without it the write goes through on top of whatever is
    // stored; with it, it must equal the current one. At revision 4 a base of 3 gets 409 and the
    // number 4, a base of 4 is saved as 5. A node with no revision yet counts as 0.
    auto base = optional_integer_field(*body, "base_attrs_revision");
    if (!base) return reply_invalid(res, "base_attrs_revision", "must be an integer");
    int64_t current = fields->value("attrs_revision", int64_t{0});
    if (*base && **base != current) {
      return reply_json(res, 409,
                        Json{{"ok", false},
                             {"error", "attrs_revision_conflict"},
                             {"reason", "stale_revision"},
                             {"current_attrs_revision", current}});
    }
    Json changed = Json::object();
    for (auto& [key, value] : body->items()) {
      // The body and the stored fields use different JSON types, so the value crosses over as
      // text. The base revision steers the write and must not end up among the attributes.
      if (key != "base_attrs_revision") changed[key] = Json::parse(value.dump());
    }
    Json attrs = fields->value("attrs", Json::object());
    // Merges key by key: attributes that the body does not name stay, and one sent as null is
    // stored as null rather than removed.
    for (auto& [key, value] : changed.items()) attrs[key] = value;
    // Taken from the merged attributes, so a write that leaves the description out keeps the
    // earlier one. It is also stored as a field of its own beside attrs.
    Json description = attrs.value("description", Json(nullptr));
    auto saved =
        save(ctx, *who, *node,
             Json{{"attrs", attrs}, {"attrs_revision", current + 1}, {"description", description}},
             "attrs_changed");
    if (!saved) return reply_internal(res, saved.error());
    return reply_ok(res, Json{{"node_id", node->node_id},
                              {"description", description},
                              {"attrs_revision", current + 1}});
  }
  reply_error(res, 404, "not_found");
}

// Why an edit of a machine schedule cannot be queued, or "": only the node's
// owner proposes edits, one open edit per schedule at a time, and against
// the revision the node last reported.
ravo::Result<std::string> edit_refusal(HubContext& ctx, const Principal& who,
                                       const NodeTarget& node, const Json& fields,
                                       const std::string& schedule_id, int64_t base) {
  // A node with no owner on record skips this check.
  const std::string owner = fields.value("owner_user_id", std::string());
  if (!owner.empty() && owner != who.user_id) return std::string("node_owner_required");
  // Times are compared as text, which works because expires_at was written by the same iso_time.
  // An edit without that field compares as lapsed and does not block a new one.
  const std::string now = iso_time(now_ms());
  for (const auto& e : fields.value("external_schedule_edits", Json::array())) {
    if (e.value("schedule_id", "") == schedule_id && e.value("status", "") == "pending" &&
        e.value("expires_at", "") > now) {
      return std::string("edit_in_flight");
    }
  }
  Json sessions = TRY(ctx.store.load()->list_sessions({node.network_id}));
  for (const auto& row : sessions) {
    // The node's last report is found in its status rows. Defaults stand in for missing fields
    // throughout, so a row without a node id or a report is passed over.
    if (row.value("node_id", Json()) != node.node_id) continue;
    const Json report = row.value("external_schedules", Json());
    if (!report.is_object()) continue;
    for (const auto& entry : report.value("schedules", Json::array())) {
      if (entry.value("id", Json()) != schedule_id) continue;
      const Json revision = entry.value("revision", Json());
      // A conflict needs a reported integer that differs: with 7 reported, a base of 6 is refused.
      // A schedule the node has not reported, or reported without an integer revision, lets the
      // edit through.
      if (revision.is_number_integer() && revision.get<int64_t>() != base) {
        return std::string("revision_conflict");
      }
    }
  }
  return std::string();
}

// A request to change a schedule that lives in the node's own runtime; the
// node picks it up and answers through its status, so it stays pending until
// then and lapses after ten minutes.
void handle_schedule_edit(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto node = node_target(ctx, *who, req, res);
  if (!node) return;
  if (node->action != "external-schedule-edits") return reply_error(res, 404, "not_found");
  auto body = read_json_body(req, res);
  if (!body) return;
  // A body may repeat the network, but it must be the node's own. Any other gets 403 here, even
  // one the caller can see.
  auto network = optional_string_field(*body, "network_id");
  if (!network) return reply_error(res, 400, network.error());
  if (*network && !(*network)->empty() && **network != node->network_id) {
    return reply_error(res, 403, "forbidden");
  }
  auto schedule = string_field(*body, "schedule_id");
  if (!schedule || schedule->empty())
    return reply_invalid(res, "schedule_id", "must be a non-empty text");
  auto base = optional_integer_field(*body, "base_revision");
  // Required here, unlike the base revision of attributes, because edit_refusal compares it with
  // the node's report.
  if (!base || !*base) return reply_invalid(res, "base_revision", "must be an integer");
  if (!body->contains("patch") || !(*body)["patch"].is_object()) {
    return reply_invalid(res, "patch", "must be an object");
  }
  auto fields = ctx.store.load()->node_fields(node->node_id);
  if (!fields) return reply_internal(res, fields.error());
  auto refused = edit_refusal(ctx, *who, *node, *fields, *schedule, **base);
  if (!refused) return reply_internal(res, refused.error());
  if (!refused->empty()) {
    // The wrong person gets 403; an open edit or a stale revision gets 409, which a caller can
    // resolve by waiting or reading again.
    return reply_json(res, *refused == "node_owner_required" ? 403 : 409,
                      Json{{"ok", false}, {"error", *refused}, {"message", *refused}});
  }
  auto edit_id = ravo::random_uuid_v4();
  if (!edit_id) return reply_internal(res, edit_id.error());
  int64_t now = now_ms();
  Json edit{{"edit_id", *edit_id},
            {"node_id", node->node_id},
            {"schedule_id", *schedule},
            {"base_revision", **base},
            {"patch", Json::parse((*body)["patch"].dump())},
            {"status", "pending"},
            {"created_at", iso_time(now)},
            {"expires_at", iso_time(now + 10 * 60 * 1000)}};
  // The full list is written back under its key, so the earlier edits have to be carried along
  // with the new one. This goes straight to merge_node_fields and not through save, so no audit
  // row is added here.
  Json edits = fields->value("external_schedule_edits", Json::array());
  edits.push_back(edit);
  auto saved =
      ctx.store.load()->merge_node_fields(node->node_id, Json{{"external_schedule_edits", edits}});
  if (!saved) return reply_internal(res, saved.error());
  reply_ok(res, Json{{"edit", edit}});
}

// Lists the audit of a whole network, or of one node when node_id is given. An empty node_id
// counts as absent, and the reply then has null for it. The network is required, with no fallback
// to the caller's own.
void handle_network_audit(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto network = raw_query_value(req, "network_id");
  if (!network || network->empty()) return reply_error(res, 400, "missing_network_id");
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!contains(*networks, *network)) return reply_error(res, 403, "forbidden");
  auto node_id = raw_query_value(req, "node_id");
  if (node_id && node_id->empty()) node_id.reset();
  auto audits = ctx.store.load()->list_node_audit(*network, node_id, audit_limit(req));
  if (!audits) return reply_internal(res, audits.error());
  int64_t count = static_cast<int64_t>(audits->size());
  Json body{{"audits", audits.release_value()}, {"count", count}, {"network_id", *network}};
  body["node_id"] = node_id ? Json(*node_id) : Json(nullptr);
  reply_ok(res, std::move(body));
}

void handle_permission_report(HubContext& ctx, const httplib::Request& req,
                              httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  // The id is what stands between prefix and suffix: "net-1/node-permission-report" gives "net-1".
  // The length taken off is that of the suffix, so the ends_with check has to come first.
  std::string rest = raw_path_after(req, "/api/networks/");
  constexpr std::string_view kSuffix = "/node-permission-report";
  if (!rest.ends_with(kSuffix)) return reply_error(res, 404, "not_found");
  std::string network = rest.substr(0, rest.size() - kSuffix.size());
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!contains(*networks, network)) return reply_error(res, 403, "forbidden");
  auto nodes = ctx.store.load()->list_nodes({network}, std::nullopt);
  if (!nodes) return reply_internal(res, nodes.error());
  Json counts = permission_report_counts(network);
  Json rows = Json::array();
  for (const auto& n : *nodes) {
    auto fields = ctx.store.load()->node_fields(n["node_id"]);
    if (!fields) return reply_internal(res, fields.error());
    // Each node starts with zero counts, so one without seeded numbers still has a complete row.
    Json row{{"node_id", n["node_id"]},
             {"alias", n["alias"]},
             {"permission_mode", fields->value("permission_mode", Json(nullptr))},
             {"total", 0},
             {"by_reason", Json::object()},
             {"routes", Json::array()}};
    // Seeded keys replace the defaults and may add more. The value call returns a temporary, which
    // the const reference keeps alive until the end of this pass.
    const Json& seeded = counts["nodes"].value(n["node_id"].get<std::string>(), Json::object());
    for (auto& [key, value] : seeded.items()) row[key] = value;
    rows.push_back(std::move(row));
  }
  reply_ok(res, Json{{"network_id", network},
                     {"mode", counts["mode"]},
                     {"window_days", 7},
                     {"nodes", std::move(rows)}});
}

// Takes the host name from the path. On an empty, overlong or control-bearing name it writes the
// 400 itself, so the caller just returns.
std::optional<std::string> machine_host(const httplib::Request& req, httplib::Response& res) {
  std::string host = raw_path_after(req, "/api/machines/");
  if (host.empty() || host.size() > 255 || has_control_characters(host)) {
    reply_error(res, 400, "invalid hostname");
    return std::nullopt;
  }
  return host;
}

// Counts the status rows in the given networks whose hostname matches exactly, case included. Rows
// without a text there are skipped.
ravo::Result<int64_t> nodes_on_host(HubContext& ctx, const std::vector<std::string>& networks,
                                    const std::string& host) {
  Json sessions = TRY(ctx.store.load()->list_sessions(networks));
  int64_t count = 0;
  for (const auto& s : sessions) {
    if (s["hostname"].is_string() && s["hostname"].get<std::string>() == host) ++count;
  }
  return count;
}

// Reads or names a machine, with one reply shape for both. The name is stored under the caller's
// user id, so it is that person's own label for the host, and the node count covers the networks
// that person can see.
void handle_machine(HubContext& ctx, bool write, const httplib::Request& req,
                    httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto host = machine_host(req, res);
  if (!host) return;
  // A placeholder that both branches replace, so one error check below serves the read and the
  // write.
  ravo::Result<Json> row = Json();
  if (write) {
    auto body = read_json_body(req, res);
    if (!body) return;
    auto alias = optional_string_field(*body, "alias");
    if (!alias) return reply_error(res, 400, alias.error());
    std::optional<std::string> trimmed = *alias;
    // Spaces at both ends go before the length is checked: "  Lab 2 " becomes "Lab 2". A name of
    // nothing but spaces becomes no name, the same as leaving alias out. Other white space is not
    // trimmed.
    if (trimmed) {
      while (!trimmed->empty() && trimmed->back() == ' ') trimmed->pop_back();
      while (!trimmed->empty() && trimmed->front() == ' ') trimmed->erase(0, 1);
      if (trimmed->empty()) trimmed.reset();
    }
    if (trimmed && (utf8_length(*trimmed) > 64 || has_control_characters(*trimmed))) {
      return reply_error(res, 400, "invalid alias");
    }
    row = ctx.store.load()->put_machine(who->user_id, *host, trimmed);
  } else {
    row = ctx.store.load()->machine(who->user_id, *host);
  }
  if (!row) return reply_internal(res, row.error());
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  auto count = nodes_on_host(ctx, *networks, *host);
  if (!count) return reply_internal(res, count.error());
  reply_ok(res, Json{{"hostname", *host},
                     {"alias", (*row)["alias"]},
                     {"nodes_on_host", *count},
                     {"updated_at", (*row)["updated_at"]}});
}

// Reads or replaces one person's grants in one network. That person must be a member of it, or the
// answer is 404 before a body is read.
void handle_user_grants(HubContext& ctx, bool write, const httplib::Request& req,
                        httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  std::string rest = raw_path_after(req, "/api/users/");
  constexpr std::string_view kSuffix = "/grants";
  if (!rest.ends_with(kSuffix)) return reply_error(res, 404, "not_found");
  std::string user_id = rest.substr(0, rest.size() - kSuffix.size());
  auto wanted = raw_query_value(req, "network_id");
  std::optional<std::string> named;
  if (wanted && !wanted->empty()) named = *wanted;
  auto network = target_network(ctx, *who, named, res);
  if (!network) return;
  auto members = ctx.store.load()->network_member_ids(*network);
  if (!members) return reply_internal(res, members.error());
  if (!contains(*members, user_id)) return reply_error(res, 404, "not_found");
  if (write) {
    auto body = read_json_body(req, res);
    if (!body) return;
    // The body is split before it is checked, because valid_grants knows just the general lists
    // and would refuse the whole list over one foreign entry. The scoped part skips that check and
    // is joined again in merge_admin_scope when storing.
    auto scope = split_admin_scope(ctx, *who, *network, *body, res);
    if (!scope) return;
    auto grants = valid_grants(scope->others);
    if (!grants) return reply_internal(res, grants.error());
    if (!*grants) return reply_invalid(res, "grants", "must be a list of known grants");
    auto saved = ctx.store.load()->put_user_grants(user_id, *network,
                                                   merge_admin_scope(**grants, scope->scoped));
    if (!saved) return reply_internal(res, saved.error());
  }
  // Read again after a write, so the reply shows what the store now holds, the merged admin part
  // included, and not an echo of the body.
  auto grants = ctx.store.load()->user_grants(user_id, *network);
  if (!grants) return reply_internal(res, grants.error());
  reply_ok(res, grant_lists(Json{{"user_id", user_id},
                                 {"network_id", *network},
                                 {"grants", grants.release_value()}}));
}

}  // namespace

// The node patterns take whatever follows the prefix, and node_target splits it into id and
// action. A new node action therefore goes into a handler, not into a new route here.
void add_node_access_routes(httplib::Server& http, HubContext& ctx) {
  http.Get(R"(/api/nodes/.+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_node_get(ctx, req, res);
  });
  http.Put(R"(/api/nodes/.+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_node_put(ctx, req, res);
  });
  http.Post(R"(/api/nodes/.+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_schedule_edit(ctx, req, res);
  });
  // Not caught by the node patterns above, since those need "/api/nodes/" with its slash.
  http.Get("/api/node-lifecycle-audit",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_network_audit(ctx, req, res);
           });
  http.Get(R"(/api/networks/.+/node-permission-report)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_permission_report(ctx, req, res);
           });
  // Machines and people's grants each share one handler for GET and PUT; the flag passed in
  // selects the write.
  http.Get(R"(/api/machines/.+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_machine(ctx, false, req, res);
  });
  http.Put(R"(/api/machines/.+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_machine(ctx, true, req, res);
  });
  http.Get(R"(/api/users/.+/grants)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_user_grants(ctx, false, req, res);
  });
  http.Put(R"(/api/users/.+/grants)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_user_grants(ctx, true, req, res);
  });
}

}  // namespace tessiva

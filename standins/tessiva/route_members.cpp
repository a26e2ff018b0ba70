// A network's people and agents as its administrators manage them: the
// caller's networks, members and their roles, a member's agent and task
// grants, agent groups, and accounts an administrator creates.
#include "password_hash.h"

#include "department_heads.h"
#include "route_helpers.h"
#include "routes.h"

#include <algorithm>

namespace tessiva {

namespace {

// "owner" is left out on purpose of the check: neither a role change nor a new account can name
// it, and both answer 400 "invalid role". The match is exact, so "Admin" is refused too.
constexpr const char* kAssignableRoles[] = {"member", "viewer", "admin"};

bool assignable(const std::string& role) {
  return std::any_of(std::begin(kAssignableRoles), std::end(kAssignableRoles),
                     [&](const char* r) { return role == r; });
}

// Built by member_caller, so holding one means the user is authenticated and was a member of
// `network` when the request began. `role` is the role in that network; a Hub administrator's rank
// is not part of it and has to be read with hub_role.
struct Caller {
  Principal who;
  std::string network;
  std::string role;
  bool manages() const { return role == "owner" || role == "admin"; }
};

// The caller as a member of the network, or none after answering (403 for
// anyone who is not one).
std::optional<Caller> member_caller(HubContext& ctx, const httplib::Request& req,
                                    httplib::Response& res, const std::string& network) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return std::nullopt;
  // Two levels of failure: the outer result is a storage error and answers 500, the empty optional
  // inside means no membership and answers 403. Testing only the outer one would let a non-member
  // through to the dereference below.
  auto role = ctx.store.load()->member_role(network, who->user_id);
  if (!role) {
    reply_internal(res, role.error());
    return std::nullopt;
  }
  if (!*role) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  return Caller{*who, network, **role};
}

// The target member's role, or none after answering 404 "member_not_found".
std::optional<std::string> target_role(HubContext& ctx, const std::string& network,
                                       const std::string& user_id, httplib::Response& res) {
  auto role = ctx.store.load()->member_role(network, user_id);
  if (!role) {
    reply_internal(res, role.error());
    return std::nullopt;
  }
  // No return is needed after the 404: the empty optional is handed back as it is, and callers
  // take it as "already answered".
  if (!*role) reply_error(res, 404, "member_not_found");
  return *role;
}

std::optional<nlohmann::json> object_body(const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return std::nullopt;
  // A valid JSON body can still be a list, a number or null. Stopping those here lets the callers
  // look up fields by name without checking the type again.
  if (!body->is_object()) {
    reply_error(res, 400, "body must be an object");
    return std::nullopt;
  }
  return body;
}

// `node_ids` as a list of node ids of the network; none after answering 400.
std::optional<Json> node_ids_of(HubContext& ctx, const nlohmann::json& body,
                                const std::string& network, bool required, httplib::Response& res) {
  // Absent and null are treated alike. A new group may leave the field out and starts with an
  // empty list; setting a group's members requires it, so that a forgotten field is not taken for
  // an empty list.
  if (!body.contains("node_ids") || body["node_ids"].is_null()) {
    if (!required) return Json::array();
    reply_error(res, 400, "missing field `node_ids`");
    return std::nullopt;
  }
  const auto& list = body["node_ids"];
  std::vector<std::string> ids;
  if (list.is_array()) {
    for (const auto& id : list) {
      if (!id.is_string()) break;
      ids.push_back(id.get<std::string>());
    }
  }
  // The loop stops at the first entry that is not a string, which leaves `ids` shorter than the
  // list. For ["n1", 7, "n2"] it holds 1 entry against 3, so the request is refused as a whole and
  // no part of it is used.
  if (!list.is_array() || ids.size() != list.size()) {
    reply_error(res, 400, "node_ids must be a list of node ids");
    return std::nullopt;
  }
  auto known = ctx.store.load()->nodes_in_network(network, ids);
  if (!known) {
    reply_internal(res, known.error());
    return std::nullopt;
  }
  if (!*known) {
    reply_error(res, 400, "node_ids must name nodes of this network");
    return std::nullopt;
  }
  return Json(ids);
}

std::optional<std::string> group_name(const nlohmann::json& body, httplib::Response& res) {
  auto name = string_field(body, "name");
  if (!name) {
    reply_error(res, 400, name.error());
    return std::nullopt;
  }
  // Counted in characters: a name of 64 three-byte characters is 192 bytes long and passes, a 65th
  // character does not.
  size_t length = utf8_length(*name);
  if (length < 1 || length > 64 || has_control_characters(*name)) {
    reply_error(res, 400, "invalid_group_name");
    return std::nullopt;
  }
  return *name;
}

void handle_networks(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto rows = ctx.store.load()->network_rows(who->user_id);
  if (!rows) return reply_internal(res, rows.error());
  Json networks = Json::array();
  for (const NetworkRow& row : *rows) {
    // The rows come from the user's own memberships, so `role` is the caller's role in that
    // network. The managed departments are looked up once for each row.
    networks.push_back(
        Json{{"network_id", row.network_id},
             {"name", row.name},
             {"agent_access", row.agent_access},
             {"member_role", row.role},
             {"managed_department_ids",
              managed_department_ids(*ctx.store.load(), row.network_id, who->user_id)}});
  }
  reply_ok(res, Json{{"networks", std::move(networks)}});
}

// Serves PUT (change the role) and DELETE (remove the member). `role` is set only for PUT, and
// from there on it alone tells the two apart.
void handle_member(HubContext& ctx, const Caller& caller, const std::string& user_id,
                   const httplib::Request& req, httplib::Response& res) {
  std::optional<std::string> role;
  if (req.method == "PUT") {
    auto body = object_body(req, res);
    if (!body) return;
    auto wanted = string_field(*body, "role");
    if (!wanted) return reply_error(res, 400, wanted.error());
    if (!assignable(*wanted)) return reply_error(res, 400, "invalid role");
    role = *wanted;
  }
  // The body is checked before this, so a caller without rights who sends a bad role gets 400 and
  // not 403.
  if (!caller.manages()) return reply_error(res, 403, "forbidden");
  auto current = target_role(ctx, caller.network, user_id, res);
  if (!current) return;
  // Stands before the split between PUT and DELETE, so the owner can be neither given another role
  // nor removed here.
  if (*current == "owner") return reply_error(res, 400, "the network owner cannot be changed");
  HubStore& store = *ctx.store.load();
  if (role) {
    // Nobody changes their own role; making an admin, or changing one, is
    // for the owner and Hub administrators.
    if (user_id == caller.who.user_id) return reply_error(res, 403, "cannot change your own role");
    auto hub_role = store.hub_role(caller.who.user_id);
    if (!hub_role) return reply_internal(res, hub_role.error());
    // Example: a network admin who is no Hub administrator may turn a viewer into a member, but
    // gets 403 for member to admin (the new role) and for admin to viewer (the current one). The
    // owner passes in both cases.
    bool above_admins = caller.role == "owner" || *hub_role == "admin";
    if (!above_admins && (*role == "admin" || *current == "admin")) {
      return reply_error(res, 403, "forbidden");
    }
  }
  auto done = role ? store.set_member_role(caller.network, user_id, *role)
                   : store.remove_member(caller.network, user_id);
  if (!done) return reply_internal(res, done.error());
  // The member existed when target_role looked, but another request may have removed them since.
  // The store's answer decides, so that case is a 404 and not a false success.
  if (!*done) return reply_error(res, 404, "member_not_found");
  Json body{{"network_id", caller.network}, {"user_id", user_id}};
  if (role) body["role"] = *role;
  reply_ok(res, std::move(body));
}

// Whether a grant body lets its member message an agent or edit tasks:
// never allowed for a viewer.
bool grants_write(const nlohmann::json& body) {
  // All three lists are examined whatever kind of grant is being written, so a viewer's task
  // grants are also refused when they carry a "can_message" entry. Lists that are missing or not
  // arrays, and entries that are not objects, grant nothing.
  for (const auto& [list, flag] :
       {std::pair{"grants", "can_message"}, std::pair{"group_grants", "can_message"},
        std::pair{"project_grants", "can_edit"}}) {
    if (!body.contains(list) || !body[list].is_array()) continue;
    for (const auto& g : body[list]) {
      if (g.is_object() && g.value(flag, false) == true) return true;
    }
  }
  return false;
}

// Each member's agent access and how many agents and groups its stored
// grants name.
ravo::Result<Json> with_access(HubStore& store, const std::string& network, Json members) {
  // The access shown is settled in three steps, the later one winning: "granted", then the
  // member's row for this network, then an "agent_access" text in the stored grants. TRY leaves at
  // the first storage error, so the whole list fails and no half-filled one is returned.
  for (auto& m : members) {
    std::string user_id = m["user_id"];
    std::string access = "granted";
    for (const auto& row : TRY(store.network_rows(user_id))) {
      if (row.network_id == network) access = row.agent_access;
    }
    size_t agents = 0, groups = 0;
    if (auto grants = TRY(store.member_grants(network, user_id, "agent"))) {
      const Json& g = *grants;
      // Grants are stored much as the client sent them, so each field's type is tested before use.
      // A list that is missing or has another type leaves its count at 0.
      if (g.contains("agent_access") && g["agent_access"].is_string()) access = g["agent_access"];
      if (g.contains("grants") && g["grants"].is_array()) agents = g["grants"].size();
      if (g.contains("group_grants") && g["group_grants"].is_array())
        groups = g["group_grants"].size();
    }
    m["agent_access"] = access;
    m["agent_grant_count"] = agents;
    m["agent_group_count"] = groups;
  }
  return members;
}

void handle_grants(HubContext& ctx, const Caller& caller, const std::string& user_id,
                   const std::string& kind, const httplib::Request& req, httplib::Response& res) {
  std::optional<nlohmann::json> body;
  if (req.method == "PUT") {
    body = object_body(req, res);
    if (!body) return;
    if (!caller.manages()) return reply_error(res, 403, "forbidden");
  }
  auto role = target_role(ctx, caller.network, user_id, res);
  if (!role) return;
  HubStore& store = *ctx.store.load();
  // Needs the target's role, not the caller's, and so comes after target_role. Only the write
  // flags are refused: a viewer may still be given grants without them.
  if (body && *role == "viewer" && grants_write(*body)) {
    return reply_error(res, 400, "invalid_grants");
  }
  if (body) {
    Json stored = Json::parse(body->dump());
    // "ok" belongs to the reply and is not stored. The other fields are kept and sent back.
    stored.erase("ok");
    auto put = store.put_member_grants(caller.network, user_id, kind, stored);
    if (!put) return reply_internal(res, put.error());
    return reply_ok(res, std::move(stored));
  }
  auto grants = store.member_grants(caller.network, user_id, kind);
  if (!grants) return reply_internal(res, grants.error());
  // A member with nothing stored gets an empty list, not a 404; an unknown member was already
  // answered by target_role.
  if (!*grants) return reply_ok(res, Json{{"grants", Json::array()}});
  reply_ok(res, std::move(**grants));
}

// `rest` is the path after "agent-groups": nothing for the collection, then a group id, then
// "members". For PUT /api/networks/n1/agent-groups/g1/members it is ["g1", "members"].
void handle_groups(HubContext& ctx, const Caller& caller, const std::vector<std::string>& rest,
                   const httplib::Request& req, httplib::Response& res) {
  HubStore& store = *ctx.store.load();
  if (rest.empty() && req.method == "GET") {
    auto groups = store.agent_groups(caller.network);
    if (!groups) return reply_internal(res, groups.error());
    for (auto& g : *groups) g["member_count"] = g["node_ids"].size();
    return reply_ok(res, Json{{"groups", groups.release_value()}});
  }
  if (req.method == "GET") return reply_error(res, 404, "not_found");
  std::optional<nlohmann::json> body;
  // GET has been answered above, so past this point only DELETE goes without a body. The `*body`
  // uses in the POST, PATCH and PUT branches rely on that; a new method without a body must be
  // exempted here and must not read it.
  if (req.method != "DELETE") {
    body = object_body(req, res);
    if (!body) return;
  }
  if (!caller.manages()) return reply_error(res, 403, "forbidden");
  if (rest.empty() && req.method == "POST") {
    auto name = group_name(*body, res);
    if (!name) return;
    auto nodes = node_ids_of(ctx, *body, caller.network, false, res);
    if (!nodes) return;
    auto group = store.create_agent_group(caller.network, *name, *nodes);
    if (!group) return reply_internal(res, group.error());
    return reply_ok(res, Json{{"group", group.release_value()}});
  }
  if (rest.empty()) return reply_error(res, 405, "method not allowed");
  const std::string& group_id = rest[0];
  // Only a starting value: each branch below either sets it or returns. Afterwards an error means
  // a storage failure, and false means that the network has no such group.
  ravo::Result<bool> done = false;
  if (rest.size() == 1 && req.method == "PATCH") {
    auto name = group_name(*body, res);
    if (!name) return;
    done = store.rename_agent_group(caller.network, group_id, *name);
  } else if (rest.size() == 1 && req.method == "DELETE") {
    done = store.delete_agent_group(caller.network, group_id);
  } else if (rest.size() == 2 && rest[1] == "members" && req.method == "PUT") {
    auto nodes = node_ids_of(ctx, *body, caller.network, true, res);
    if (!nodes) return;
    done = store.set_agent_group_nodes(caller.network, group_id, *nodes);
  } else {
    return reply_error(res, 404, "not_found");
  }
  if (!done) return reply_internal(res, done.error());
  if (!*done) return reply_error(res, 404, "group_not_found");
  reply_ok(res, Json{{"group_id", group_id}});
}

// Splits the raw path and dispatches on it: /api/networks/n1/members/u1/task-grants becomes ["n1",
// "members", "u1", "task-grants"], four parts. The size check must come first, since parts[1] is
// read without another test.
void handle(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto parts = raw_segments_after(req, "/api/networks/");
  if (parts.size() < 2 || parts[0].empty()) return reply_error(res, 404, "not_found");
  // Membership is settled before the rest of the path is looked at, so someone outside the network
  // gets 401 or 403 even for a path that does not exist.
  auto caller = member_caller(ctx, req, res, parts[0]);
  if (!caller) return;
  if (parts[1] == "members") {
    if (parts.size() == 2 && req.method == "GET") {
      auto members = ctx.store.load()->network_members(caller->network);
      if (!members) return reply_internal(res, members.error());
      auto shown = with_access(*ctx.store.load(), caller->network, members.release_value());
      if (!shown) return reply_internal(res, shown.error());
      return reply_ok(res, Json{{"members", shown.release_value()}});
    }
    if (parts.size() == 3 && (req.method == "PUT" || req.method == "DELETE")) {
      return handle_member(ctx, *caller, parts[2], req, res);
    }
    if (parts.size() == 4 && (parts[3] == "agent-grants" || parts[3] == "task-grants") &&
        (req.method == "GET" || req.method == "PUT")) {
      std::string kind = parts[3] == "agent-grants" ? "agent" : "task";
      return handle_grants(ctx, *caller, parts[2], kind, req, res);
    }
    if (parts.size() == 4 && parts[3] == "department" && req.method == "PUT") {
      return put_member_department(ctx, caller->who, caller->network, caller->manages(), parts[2],
                                   req, res);
    }
    return reply_error(res, 404, "not_found");
  }
  if (parts[1] == "agent-groups") {
    // `rest` may be empty, for the bare collection path; at least two parts are certain here, so
    // begin() + 2 is in range.
    return handle_groups(ctx, *caller, std::vector<std::string>(parts.begin() + 2, parts.end()),
                         req, res);
  }
  reply_error(res, 404, "not_found");
}

// Runs from cheap checks to costly ones: caller, body fields, target network, rights, then hashing
// and the insert. Bad fields therefore answer 400 before rights are judged.
void handle_create_user(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = object_body(req, res);
  if (!body) return;
  HubStore& store = *ctx.store.load();
  auto hub_role = store.hub_role(who->user_id);
  if (!hub_role) return reply_internal(res, hub_role.error());
  auto asked_network = optional_string_field(*body, "network_id");
  if (!asked_network) return reply_error(res, 400, asked_network.error());
  auto username = string_field(*body, "username");
  if (!username) return reply_error(res, 400, username.error());
  auto password = string_field(*body, "password");
  if (!password) return reply_error(res, 400, password.error());
  auto display_name = optional_string_field(*body, "display_name");
  if (!display_name) return reply_error(res, 400, display_name.error());
  auto role = optional_string_field(*body, "role");
  if (!role) return reply_error(res, 400, role.error());
  if (!valid_username(*username)) return reply_error(res, 400, "invalid username");
  if (!valid_password(*password)) return reply_error(res, 400, "invalid password");
  if (*display_name && utf8_length(**display_name) > 200) {
    return reply_error(res, 400, "invalid display_name");
  }
  std::string member_role = role->value_or("member");
  if (!assignable(member_role)) return reply_error(res, 400, "invalid role");
  // The network named in the body wins, then the token's own, then the caller's personal one. If
  // none of them exists the request ends with 400.
  std::optional<std::string> network = *asked_network ? *asked_network : who->network_id;
  if (!network) {
    auto personal = store.personal_network(who->user_id);
    if (!personal) return reply_internal(res, personal.error());
    network = *personal;
  }
  if (!network) return reply_error(res, 400, "no current network");
  // A Hub administrator, or an owner or admin of the network the body
  // names; only its owner (or a Hub administrator) adds admins.
  auto caller_role = store.member_role(*network, who->user_id);
  if (!caller_role) return reply_internal(res, caller_role.error());
  std::string in_network = caller_role->value_or("");
  bool hub_admin = *hub_role == "admin";
  // Network rights count only when the body names the network. An owner who leaves out
  // `network_id` gets 403 even if the fallback finds their own network, unless they are also a Hub
  // administrator.
  bool manages = *asked_network && (in_network == "owner" || in_network == "admin");
  if (!hub_admin && !manages) {
    return reply_error(res, 403, "forbidden");
  }
  // Example: a network admin may add a "viewer" but gets 403 for "admin"; the owner may add both.
  if (member_role == "admin" && !hub_admin && in_network != "owner") {
    return reply_error(res, 403, "forbidden");
  }
  // Only a Hub administrator can arrive here without being a member. For a member the role found
  // above already shows that the network exists, so the extra lookup is skipped.
  if (hub_admin && !*caller_role) {
    auto exists = store.network_exists(*network);
    if (!exists) return reply_internal(res, exists.error());
    if (!*exists) return reply_error(res, 404, "network_not_found");
  }
  // Done after every refusal above, so a rejected request does not pay for the hash. The store is
  // given the hash, not the password.
  auto hash = hash_password(*password);
  if (!hash) return reply_internal(res, hash.error());
  auto created = store.create_member_account(*username, display_name->value_or(""), *hash, *network,
                                             member_role);
  if (!created) return reply_internal(res, created.error());
  // Whether the name is taken is decided by the insert itself, which returns no id in that case.
  // Without a separate lookup beforehand, two requests for the same name are settled by the store.
  if (!*created) return reply_error(res, 409, "username already exists");
  reply_ok(res, Json{{"user", Json{{"user_id", **created},
                                   {"username", *username},
                                   {"display_name", display_name->value_or("")},
                                   {"role", member_role}}},
                     {"network_id", *network}});
}

}  // namespace

void add_member_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/networks", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_networks(ctx, req, res);
  });
  // One handler serves both patterns and all five methods, and handle() sorts out what is valid.
  // It holds `ctx` by reference, which must outlive the server.
  auto route = [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle(ctx, req, res);
  };
  // The optional tail lets each pattern match the bare collection as well as anything below it,
  // but not a longer word such as "/membership".
  for (const char* pattern :
       {R"(/api/networks/[^/]+/members(/.*)?)", R"(/api/networks/[^/]+/agent-groups(/.*)?)"}) {
    http.Get(pattern, route);
    http.Post(pattern, route);
    http.Put(pattern, route);
    http.Patch(pattern, route);
    http.Delete(pattern, route);
  }
  http.Post("/api/admin/users", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_create_user(ctx, req, res);
  });
}

}  // namespace tessiva

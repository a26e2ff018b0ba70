// The agents' own team tree: reading it, creating, renaming, moving and
// deleting teams, and putting an agent into a team. Network admins change
// everything; another member who is no viewer changes the teams it owns and
// what lies under them.
#include "common/uuid.h"
#include "route_helpers.h"
#include "routes.h"

#include <algorithm>

namespace tessiva {

namespace {

// Levels are counted from the top, which is level 1. A parent at level 9 may take a new child at
// level 10; a parent at level 10 may not. create_team and patch_team both test against it, so a
// further way of placing a team needs the same test.
constexpr int kMaxDepth = 10;

// One caller's rights in one network, worked out by team_caller. `admin` and `viewer` can both be
// true, for a hub admin whose network role is viewer; Tree::editable and create_team then let
// `viewer` win.
struct TeamCaller {
  Principal who;
  std::string network;
  bool admin = false;
  bool viewer = false;
};

// None means the answer is already written and the handler just returns. Membership comes first: a
// hub admin without a role in this network gets 403 before the hub role is read.
std::optional<TeamCaller> team_caller(HubContext& ctx, const httplib::Request& req,
                                      httplib::Response& res, const std::string& network) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return std::nullopt;
  HubStore& store = *ctx.store.load();
  auto role = store.member_role(network, who->user_id);
  if (!role) {
    reply_internal(res, role.error());
    return std::nullopt;
  }
  if (!*role) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  auto hub_role = store.hub_role(who->user_id);
  if (!hub_role) {
    reply_internal(res, hub_role.error());
    return std::nullopt;
  }
  bool admin = *hub_role == "admin" || **role == "owner" || **role == "admin";
  return TeamCaller{*who, network, admin, **role == "viewer"};
}

// A snapshot of one network's teams as a flat list; the tree is worked out from the `parent_id`
// links on each call. No method changes the list, so pointers from find stay good while the Tree
// lives. Keys such as `id`, `parent_id` and `members` are read without a test for their presence,
// so a stored team must carry them, as create_team writes them.
class Tree {
 public:
  explicit Tree(Json teams) : teams_(std::move(teams)) {}
  const Json* find(const std::string& id) const {
    for (const auto& t : teams_) {
      if (t["id"] == id) return &t;
    }
    return nullptr;
  }
  std::optional<std::string> parent(const std::string& id) const {
    const Json* t = find(id);
    if (!t || !(*t)["parent_id"].is_string()) return std::nullopt;
    return (*t)["parent_id"].get<std::string>();
  }
  // The team and its ancestors, nearest first.
  std::vector<std::string> chain(const std::string& id) const {
    std::vector<std::string> out;
    // The size of the result is the team's level: with A > B > C, chain(C) is C, B, A, so 3. An
    // unknown id gives an empty list. The contains test ends the walk if the links form a loop.
    for (std::optional<std::string> at = id; at && find(*at) && !contains(out, *at);
         at = parent(*at)) {
      out.push_back(*at);
    }
    return out;
  }
  // Levels of the subtree with the team itself included: 1 without children, 3 with a grandchild.
  // The recursion relies on links without a loop, which the cycle test in patch_team keeps out.
  int height(const std::string& id) const {
    int best = 1;
    for (const auto& t : teams_) {
      if (t["parent_id"] == id) best = std::max(best, 1 + height(t["id"].get<std::string>()));
    }
    return best;
  }
  int children(const std::optional<std::string>& id) const {
    return static_cast<int>(std::count_if(teams_.begin(), teams_.end(), [&](const Json& t) {
      return id ? t["parent_id"] == *id : t["parent_id"].is_null();
    }));
  }
  // Names must differ among siblings alone, and the comparison is exact, so "Ops" and "ops" can
  // stand side by side. `except` keeps a patched team from colliding with itself.
  bool name_taken(const std::optional<std::string>& parent_id, const std::string& name,
                  const std::string& except) const {
    return std::any_of(teams_.begin(), teams_.end(), [&](const Json& t) {
      bool same_parent = parent_id ? t["parent_id"] == *parent_id : t["parent_id"].is_null();
      return same_parent && t["name"] == name && t["id"] != except;
    });
  }
  std::optional<std::string> team_of_node(const std::string& node_id) const {
    for (const auto& t : teams_) {
      for (const auto& m : t["members"]) {
        if (m["node_id"] == node_id) return t["id"].get<std::string>();
      }
    }
    return std::nullopt;
  }
  // Ownership reaches downwards: whoever owns A in A > B > C may edit C, even if C has another
  // owner, but owning C gives no right over B. The viewer test has to stay ahead of the admin
  // test, and an unknown id is not editable even for an admin.
  bool editable(const TeamCaller& caller, const std::string& id) const {
    if (caller.viewer || !find(id)) return false;
    if (caller.admin) return true;
    for (const auto& at : chain(id)) {
      // The owner is null for a team created by an admin, hence the object test. The pointer can't
      // be null, as chain lists only ids that find has found.
      const Json& owner = (*find(at))["owner"];
      if (owner.is_object() && owner.value("user_id", std::string()) == caller.who.user_id)
        return true;
    }
    return false;
  }

 private:
  Json teams_;
};

bool valid_team_name(const std::string& name) {
  size_t length = utf8_length(name);
  return length >= 1 && length <= 40 && !has_control_characters(name);
}

// `parent_id` as given: absent, null or a string; none after answering 400.
std::optional<std::optional<std::string>> parent_field(const nlohmann::json& body,
                                                       httplib::Response& res) {
  if (!body.contains("parent_id") || body["parent_id"].is_null())
    return std::optional<std::string>();
  if (!body["parent_id"].is_string()) {
    reply_error(res, 400, "parent_id must be a string or null");
    return std::nullopt;
  }
  std::string id = body["parent_id"].get<std::string>();
  // An empty string means the top level, just like null.
  return id.empty() ? std::optional<std::string>() : std::optional<std::string>(id);
}

void create_team(HubContext& ctx, const TeamCaller& caller, const Tree& tree,
                 const nlohmann::json& body, httplib::Response& res) {
  auto name = string_field(body, "name");
  if (!name || !valid_team_name(*name)) return reply_error(res, 400, "invalid_team_name");
  auto parent = parent_field(body, res);
  if (!parent) return;
  // Existence is tested before rights, because editable is false for an unknown id and the caller
  // would get 403 instead of 404.
  if (*parent && !tree.find(**parent)) return reply_error(res, 404, "parent_not_found");
  // Without a parent there is no owner to ask about, so whoever is not a viewer may start a
  // top-level team.
  bool allowed = *parent ? tree.editable(caller, **parent) : !caller.viewer;
  if (!allowed) return reply_error(res, 403, "agent_team_scope_denied");
  if (*parent && static_cast<int>(tree.chain(**parent).size()) + 1 > kMaxDepth) {
    return reply_error(res, 400, "team_too_deep");
  }
  if (tree.name_taken(*parent, *name, "")) return reply_error(res, 409, "team_name_taken");
  auto id = ravo::random_uuid_v4();
  if (!id) return reply_internal(res, id.error());
  // `sort` is the number of siblings already there: 0 for the first child, 3 for the fourth. A
  // member who is no admin becomes the owner, which is what lets editable grant that member the
  // team later.
  Json team{{"id", "t-" + *id},
            {"name", *name},
            {"parent_id", *parent ? Json(**parent) : Json()},
            {"sort", tree.children(*parent)},
            {"owner", caller.admin ? Json() : Json{{"user_id", caller.who.user_id}}},
            {"lead", Json()},
            {"members", Json::array()}};
  auto put = ctx.store.load()->put_agent_team(caller.network, team);
  if (!put) return reply_internal(res, put.error());
  reply_ok(res, Json{{"team", std::move(team)}});
}

// Changes a copy and writes it once at the end, so a refusal at any step leaves the stored team as
// it was. Keys absent from the body keep their values.
void patch_team(HubContext& ctx, const TeamCaller& caller, const Tree& tree, const std::string& id,
                const nlohmann::json& body, httplib::Response& res) {
  const Json* found = tree.find(id);
  if (!found) return reply_error(res, 404, "team_not_found");
  if (!tree.editable(caller, id)) return reply_error(res, 403, "agent_team_scope_denied");
  Json team = *found;
  HubStore& store = *ctx.store.load();
  // Holds the parent the team will have after the patch, so that the name test further down looks
  // at the right siblings.
  std::optional<std::string> parent = team["parent_id"].is_string()
                                          ? std::optional(team["parent_id"].get<std::string>())
                                          : std::nullopt;
  if (body.contains("parent_id")) {
    auto wanted = parent_field(body, res);
    if (!wanted) return;
    // Naming the current parent is not a move: the checks are skipped and `sort` stays.
    if (*wanted != parent) {
      if (!*wanted && !caller.admin) return reply_error(res, 403, "agent_team_scope_denied");
      if (*wanted && !tree.find(**wanted)) return reply_error(res, 404, "parent_not_found");
      // The new parent's chain includes that parent itself, so this refuses a team under itself as
      // well as under its descendants. With A > B > C, moving A under C finds A in C, B, A.
      if (*wanted && contains(tree.chain(**wanted), id)) return reply_error(res, 400, "team_cycle");
      if (*wanted && !tree.editable(caller, **wanted)) {
        return reply_error(res, 403, "agent_team_scope_denied");
      }
      int depth = *wanted ? static_cast<int>(tree.chain(**wanted).size()) : 0;
      // The subtree moves along. Height 3 under a parent at level 8 would reach level 11 and is
      // refused; height 2 reaches 10 and fits.
      if (depth + tree.height(id) > kMaxDepth) return reply_error(res, 400, "team_too_deep");
      parent = *wanted;
      team["parent_id"] = parent ? Json(*parent) : Json();
      // The tree still shows the team in its old place, so it is not counted among its new
      // siblings.
      team["sort"] = tree.children(parent);
    }
  }
  if (body.contains("name")) {
    auto name = string_field(body, "name");
    if (!name || !valid_team_name(*name)) return reply_error(res, 400, "invalid_team_name");
    team["name"] = *name;
  }
  // Runs even when no name was sent, as a move alone can put the team beside a namesake.
  if (tree.name_taken(parent, team["name"].get<std::string>(), id)) {
    return reply_error(res, 409, "team_name_taken");
  }
  if (body.contains("owner_user_id")) {
    if (body["owner_user_id"].is_null()) {
      team["owner"] = Json();
    } else {
      auto owner = string_field(body, "owner_user_id");
      if (!owner) return reply_error(res, 400, owner.error());
      auto role = store.member_role(caller.network, *owner);
      if (!role) return reply_internal(res, role.error());
      if (!*role) return reply_error(res, 400, "owner_not_member");
      team["owner"] = Json{{"user_id", *owner}};
    }
  }
  if (body.contains("lead")) {
    if (body["lead"].is_null()) {
      team["lead"] = Json();
    } else {
      auto lead = string_field(body, "lead");
      if (!lead) return reply_error(res, 400, lead.error());
      auto network = store.node_network(*lead);
      if (!network) return reply_internal(res, network.error());
      if (!*network || **network != caller.network) {
        return reply_error(res, 400, "lead_not_in_network");
      }
      team["lead"] = *lead;
    }
  }
  auto put = store.put_agent_team(caller.network, team);
  if (!put) return reply_internal(res, put.error());
  reply_ok(res, Json{{"team", std::move(team)}});
}

// `body` is set for POST and PATCH alone, and those are the branches that dereference it. Listing
// needs no more than a role in the network, so viewers can read the teams.
void handle_teams(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto parts = raw_segments_after(req, "/api/networks/");
  if (parts.size() < 2 || parts.size() > 3 || parts[0].empty()) {
    return reply_error(res, 404, "not_found");
  }
  std::optional<nlohmann::json> body;
  if (req.method == "POST" || req.method == "PATCH") {
    body = read_json_body(req, res);
    if (!body) return;
    if (!body->is_object()) return reply_error(res, 400, "body must be an object");
  }
  auto caller = team_caller(ctx, req, res, parts[0]);
  if (!caller) return;
  auto teams = ctx.store.load()->agent_teams(caller->network);
  if (!teams) return reply_internal(res, teams.error());
  Tree tree(*teams);
  if (parts.size() == 2 && req.method == "GET") {
    return reply_ok(res, Json{{"network_id", caller->network}, {"teams", teams.release_value()}});
  }
  if (parts.size() == 2 && req.method == "POST") return create_team(ctx, *caller, tree, *body, res);
  if (parts.size() == 3 && req.method == "PATCH") {
    return patch_team(ctx, *caller, tree, parts[2], *body, res);
  }
  if (parts.size() == 3 && req.method == "DELETE") {
    if (!tree.find(parts[2])) return reply_error(res, 404, "team_not_found");
    if (!tree.editable(*caller, parts[2])) return reply_error(res, 403, "agent_team_scope_denied");
    // Child teams must be moved or deleted first; members do not hold up a delete here.
    if (tree.children(parts[2]) > 0) return reply_error(res, 409, "team_has_children");
    auto done = ctx.store.load()->delete_agent_team(caller->network, parts[2]);
    if (!done) return reply_internal(res, done.error());
    return reply_ok(res, Json{{"team_id", parts[2]}});
  }
  // Reached by pairs that don't fit, such as DELETE without a team id or GET with one.
  reply_error(res, 405, "method not allowed");
}

void handle_node_team(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto parts = raw_segments_after(req, "/api/networks/");
  if (parts.size() != 4 || parts[1] != "nodes" || parts[3] != "agent-team") {
    return reply_error(res, 404, "not_found");
  }
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object() || !body->contains("team_id") ||
      !((*body)["team_id"].is_null() || (*body)["team_id"].is_string())) {
    return reply_error(res, 400, "team_id must be a string or null");
  }
  auto caller = team_caller(ctx, req, res, parts[0]);
  if (!caller) return;
  HubStore& store = *ctx.store.load();
  auto network = store.node_network(parts[2]);
  if (!network) return reply_internal(res, network.error());
  // A node of another network gets the same answer as an unknown one.
  if (!*network || **network != caller->network) return reply_error(res, 404, "node_not_found");
  auto teams = store.agent_teams(caller->network);
  if (!teams) return reply_internal(res, teams.error());
  Tree tree(*teams);
  std::optional<std::string> to;
  if ((*body)["team_id"].is_string() && !(*body)["team_id"].get<std::string>().empty()) {
    to = (*body)["team_id"].get<std::string>();
  }
  if (to && !tree.find(*to)) return reply_error(res, 404, "team_not_found");
  auto from = tree.team_of_node(parts[2]);
  // A move needs edit rights on both teams, joining from no team just on the target, leaving just
  // on the old one. If the node has no team and none is asked for, the answer is 403 even for an
  // admin.
  bool allowed = !caller->viewer && (from || to) && (!from || tree.editable(*caller, *from)) &&
                 (!to || tree.editable(*caller, *to));
  if (!allowed) return reply_error(res, 403, "agent_team_scope_denied");
  auto set = store.set_node_team(caller->network, parts[2], to);
  if (!set) return reply_internal(res, set.error());
  reply_ok(res, Json{{"node_id", parts[2]}, {"team_id", to ? Json(*to) : Json()}});
}

}  // namespace

void add_team_routes(httplib::Server& http, HubContext& ctx) {
  auto teams = [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_teams(ctx, req, res);
  };
  // The optional last part lets one handler serve the list and a single team; handle_teams tells
  // them apart by counting segments. The lambdas hold `ctx` by reference, so it must outlive the
  // server.
  const char* pattern = R"(/api/networks/[^/]+/agent-teams(/[^/]+)?)";
  http.Get(pattern, teams);
  http.Post(pattern, teams);
  http.Patch(pattern, teams);
  http.Delete(pattern, teams);
  http.Put(R"(/api/networks/[^/]+/nodes/[^/]+/agent-team)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_node_team(ctx, req, res);
           });
}

}  // namespace tessiva

// The organisation of a network: its department tree (read, create, change,
// delete), the placement of agent nodes in it, and the people directory that
// lists every person with the agents they own.
//
// Rights: a network's owner and administrators change anything; the leader of
// a department (its `leader_user_id` or one of its managers) changes that
// department and everything below it. An agent's move needs the right over
// both ends, "no department" counting only for administrators.
#include "department_group_sync.h"
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace tessiva {

namespace {

// All four limits are inclusive: 500 departments, 10 levels counting a root as level 1, names of
// 40 code points and directory pages of 200 people are still accepted.
constexpr size_t kMaxDepartments = 500;
constexpr size_t kMaxDepth = 10;
constexpr size_t kMaxNameCodePoints = 40;
constexpr int64_t kMaxDirectoryPage = 200;

// A user who has passed org_caller, bound to the one network whose membership was checked.
// `manages` holds only for that network, so a caller must not be reused for another one.
struct OrgCaller {
  Principal who;
  std::string network;
  bool manages = false;
};

// An empty result means the request is finished: the callers just return, since the answer is
// already in `res`.
std::optional<OrgCaller> org_caller(HubContext& ctx, const httplib::Request& req,
                                    httplib::Response& res, const std::string& network) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return std::nullopt;
  auto role = ctx.store.load()->member_role(network, who->user_id);
  if (!role) {
    reply_internal(res, role.error());
    return std::nullopt;
  }
  // Membership comes before the hub role, so a hub admin who has no role in this network gets 403
  // like anyone else.
  if (!*role) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  auto hub_role = ctx.store.load()->hub_role(who->user_id);
  if (!hub_role) {
    reply_internal(res, hub_role.error());
    return std::nullopt;
  }
  // The hub role only raises a member's rights: a plain member who is a hub admin gets `manages`,
  // and so does an owner with no hub role.
  bool manages = **role == "owner" || **role == "admin" || *hub_role == "admin";
  return OrgCaller{*who, network, manages};
}

// The tree with the questions the checks ask of it.
class Tree {
 public:
  // A snapshot of the rows at load time. None of the methods changes it, so a saved row shows up
  // only in a tree loaded afterwards.
  explicit Tree(std::vector<DepartmentRow> rows) : rows_(std::move(rows)) {}

  const std::vector<DepartmentRow>& rows() const { return rows_; }

  // The pointer refers into `rows_` and is good only as long as this tree lives. A linear scan is
  // used, and an unknown id gives null.
  const DepartmentRow* find(const std::string& id) const {
    for (const auto& row : rows_) {
      if (row.id == id) return &row;
    }
    return nullptr;
  }

  // The department and its ancestors, nearest first; a broken chain stops.
  std::vector<const DepartmentRow*> chain(const std::string& id) const {
    // An unknown id gives an empty list, which makes depth 0 and both `leads` and `within` false.
    // Callers that need to tell a bad id apart have to ask `find` first.
    std::vector<const DepartmentRow*> out;
    std::set<std::string> seen;
    const DepartmentRow* at = find(id);
    // `seen` ends the walk if stored parents form a loop: with a under b and b under a, chain(a)
    // is a, b and then stops. A parent id without a row ends it as well, through the null from
    // `find`.
    while (at && seen.insert(at->id).second) {
      out.push_back(at);
      at = at->parent_id ? find(*at->parent_id) : nullptr;
    }
    return out;
  }

  // Walks upward, so leading any ancestor is enough: with root r, child s and grandchild t, the
  // leader of r leads all three, while the leader of t leads only t. An unset leader matches
  // nobody, and manager entries that are not strings are skipped.
  bool leads(const std::string& id, const std::string& user_id) const {
    for (const auto* row : chain(id)) {
      if (row->leader_user_id == user_id) return true;
      for (const auto& m : row->managers) {
        if (m.is_string() && m.get<std::string>() == user_id) return true;
      }
    }
    return false;
  }

  bool may_change(const OrgCaller& caller, const std::string& id) const {
    return caller.manages || leads(id, caller.who.user_id);
  }

  // Whether `id` is `ancestor` or below it.
  bool within(const std::string& id, const std::string& ancestor) const {
    for (const auto* row : chain(id)) {
      if (row->id == ancestor) return true;
    }
    return false;
  }

  size_t depth(const std::string& id) const { return chain(id).size(); }

  // Levels below `id`, itself included (1 for a leaf).
  size_t height(const std::string& id) const {
    // Recurses into the children and takes the tallest branch: for a department with one leaf
    // child and one child that has its own child, the branches give 1 and 2, so the result is 3.
    size_t most = 0;
    for (const auto& row : rows_) {
      // A row that names itself as parent is not its own child here; without the id test the
      // recursion would never end on it.
      if (row.parent_id == id && row.id != id) most = std::max(most, height(row.id));
    }
    return most + 1;
  }

  // Counts direct children only, leaving out a row that is its own parent.
  size_t children(const std::string& id) const {
    return static_cast<size_t>(std::count_if(rows_.begin(), rows_.end(), [&](const auto& row) {
      return row.parent_id == id && row.id != id;
    }));
  }

  // Names must differ only among siblings, compared exactly, so "Sales" and "sales" can stand side
  // by side. Two unset parents compare equal, which makes all roots siblings. `except` leaves out
  // the row being saved, or a change that keeps the name would collide with itself.
  bool name_taken(const std::optional<std::string>& parent, const std::string& name,
                  const std::string& except) const {
    return std::any_of(rows_.begin(), rows_.end(), [&](const auto& row) {
      return row.id != except && row.parent_id == parent && row.name == name;
    });
  }

 private:
  std::vector<DepartmentRow> rows_;
};

// As with org_caller, an empty result means the error has already been answered.
std::optional<Tree> load_tree(HubContext& ctx, const std::string& network, httplib::Response& res) {
  auto rows = ctx.store.load()->department_rows(network);
  if (!rows) {
    reply_internal(res, rows.error());
    return std::nullopt;
  }
  return Tree(rows.release_value());
}

// The agent nodes of the network with their stored fields.
std::optional<std::vector<Json>> agent_nodes(HubContext& ctx, const std::string& network,
                                             httplib::Response& res) {
  auto nodes = ctx.store.load()->list_nodes({network}, std::nullopt);
  if (!nodes) {
    reply_internal(res, nodes.error());
    return std::nullopt;
  }
  // Makes one `node_fields` call per agent on top of the listing, and a single failure ends the
  // whole request instead of giving a partial list.
  std::vector<Json> out;
  for (auto& node : *nodes) {
    if (node["kind"] == "daemon") continue;
    auto fields = ctx.store.load()->node_fields(node["node_id"]);
    if (!fields) {
      reply_internal(res, fields.error());
      return std::nullopt;
    }
    for (auto& [key, value] : fields->items()) {
      // Stored fields override the listed ones of the same name, except the two ids, which stay as
      // the listing gave them.
      if (key != "node_id" && key != "network_id") node[key] = value;
    }
    out.push_back(std::move(node));
  }
  return out;
}

// Missing, null and non-string values all become "", so an agent with no department and one whose
// `department_id` is null look the same to callers. The node is const, so `contains` has to be
// asked before indexing.
std::string text_of(const Json& node, const char* key) {
  return node.contains(key) && node[key].is_string() ? node[key].get<std::string>() : "";
}

void refuse(httplib::Response& res, int status, std::string_view code) {
  reply_error(res, status, code);
}

// A name of 1 to 40 characters that is not only blanks.
bool valid_department_name(const std::string& name) {
  size_t length = utf8_length(name);
  // Only spaces and tabs count as blank here. An empty name also counts as blank, since `all_of`
  // holds for an empty range.
  bool blank = std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t'; });
  return length >= 1 && length <= kMaxNameCodePoints && !blank && !has_control_characters(name);
}

bool valid_department_id(const std::string& id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// `agent_count` covers agents placed directly in this department, not those below it. The whole
// node list is scanned for each department, so listing costs departments times agents.
Json department_json(const Tree& tree, const DepartmentRow& row, const OrgCaller& caller,
                     const std::vector<Json>& nodes) {
  size_t agents = static_cast<size_t>(std::count_if(nodes.begin(), nodes.end(), [&](const auto& n) {
    return text_of(n, "department_id") == row.id;
  }));
  bool change = tree.may_change(caller, row.id);
  return Json{{"id", row.id},
              {"name", row.name},
              {"parent_id", row.parent_id ? Json(*row.parent_id) : Json(nullptr)},
              {"leader_user_id", row.leader_user_id ? Json(*row.leader_user_id) : Json(nullptr)},
              {"sort", row.sort},
              {"member_count", row.members.size()},
              {"agent_count", agents},
              {"viewer_can", Json{{"manage", change}, {"create_child", change}}}};
}

void reply_department(HubContext& ctx, const OrgCaller& caller, const std::string& id,
                      httplib::Response& res) {
  // Loads everything afresh, so after a write the reply shows what the store now holds and not the
  // caller's older tree. If the row has gone in the meantime, the answer is 404 although the write
  // went through.
  auto tree = load_tree(ctx, caller.network, res);
  if (!tree) return;
  auto nodes = agent_nodes(ctx, caller.network, res);
  if (!nodes) return;
  const DepartmentRow* row = tree->find(id);
  if (!row) return refuse(res, 404, "department_not_found");
  reply_ok(res, Json{{"department", department_json(*tree, *row, caller, *nodes)}});
}

void list_departments(HubContext& ctx, const OrgCaller& caller, httplib::Response& res) {
  auto tree = load_tree(ctx, caller.network, res);
  if (!tree) return;
  auto nodes = agent_nodes(ctx, caller.network, res);
  if (!nodes) return;
  Json departments = Json::array();
  // `members` is a flat list of person and department pairs over the whole tree; someone listed in
  // two departments appears twice.
  Json members = Json::array();
  for (const auto& row : tree->rows()) {
    departments.push_back(department_json(*tree, row, caller, *nodes));
    for (const auto& m : row.members) {
      if (m.is_string()) members.push_back(Json{{"user_id", m}, {"department_id", row.id}});
    }
  }
  reply_ok(res, Json{{"network_id", caller.network},
                     {"departments", std::move(departments)},
                     {"members", std::move(members)}});
}

// `parent_id` of a body: absent keeps `current`, null makes a root.
std::optional<std::optional<std::string>> parent_of(const nlohmann::json& body,
                                                    const std::optional<std::string>& current,
                                                    httplib::Response& res) {
  // The outer optional says whether the request may go on, the inner one whether there is a
  // parent. Returning an empty `current` still gives a filled outer value, meaning "stays a root".
  if (!body.contains("parent_id")) return current;
  // The inner type is spelled out because a bare nullopt would empty the outer optional, and
  // callers would then return without an answer.
  if (body["parent_id"].is_null()) return std::optional<std::string>();
  if (!body["parent_id"].is_string() || body["parent_id"].get<std::string>().empty()) {
    refuse(res, 400, "parent_not_found");
    return std::nullopt;
  }
  return std::optional<std::string>(body["parent_id"].get<std::string>());
}

// The checks every write of a department's fields shares; false after
// answering.
bool check_fields(HubContext& ctx, const Tree& tree, const OrgCaller& caller, DepartmentRow& row,
                  const nlohmann::json& body, httplib::Response& res) {
  // Body fields are written into `row` first, and the tree rules below then test the resulting
  // row. On false, `row` may be partly changed, so it has to be a copy that the caller drops.
  if (body.contains("name")) {
    if (!body["name"].is_string() || !valid_department_name(body["name"].get<std::string>())) {
      refuse(res, 400, "invalid_department_name");
      return false;
    }
    row.name = body["name"].get<std::string>();
  }
  if (body.contains("sort")) {
    if (!body["sort"].is_number_integer()) {
      refuse(res, 400, "invalid type for field `sort`, expected an integer");
      return false;
    }
    row.sort = body["sort"].get<int64_t>();
  }
  if (body.contains("leader_user_id")) {
    if (body["leader_user_id"].is_null()) {
      row.leader_user_id.reset();
    } else {
      if (!body["leader_user_id"].is_string()) {
        refuse(res, 400, "leader_not_member");
        return false;
      }
      std::string leader = body["leader_user_id"];
      // Only a leader named in the body is checked for membership; one that is already stored and
      // not mentioned is kept as it is.
      auto role = ctx.store.load()->member_role(caller.network, leader);
      if (!role) {
        reply_internal(res, role.error());
        return false;
      }
      if (!*role) {
        refuse(res, 400, "leader_not_member");
        return false;
      }
      row.leader_user_id = leader;
    }
  }
  // Runs even when the body has no `parent_id`. Existence is tested first because an unknown
  // parent has an empty chain and would pass both the cycle and the depth test.
  if (row.parent_id) {
    if (!tree.find(*row.parent_id)) {
      refuse(res, 400, "parent_not_found");
      return false;
    }
    // `within` includes the department itself, so this refuses both a move under one's own
    // descendant and a department as its own parent.
    if (tree.within(*row.parent_id, row.id)) {
      refuse(res, 400, "department_cycle");
      return false;
    }
    // The whole subtree moves along, so its height counts. A parent at depth 8 takes a subtree of
    // height 2 (8 + 2 = 10) but not one of height 3 (11). A new department is not in the tree yet
    // and counts as 1, so its parent may be at depth 9 at most.
    size_t below = tree.find(row.id) ? tree.height(row.id) : 1;
    if (tree.depth(*row.parent_id) + below > kMaxDepth) {
      refuse(res, 400, "department_too_deep");
      return false;
    }
  }
  // Tested last, on the final name and parent, so moving a department without renaming it can also
  // be refused when the new place already has that name.
  if (tree.name_taken(row.parent_id, row.name, row.id)) {
    refuse(res, 409, "department_name_taken");
    return false;
  }
  return true;
}

void create_department(HubContext& ctx, const OrgCaller& caller, const nlohmann::json& body,
                       httplib::Response& res) {
  auto tree = load_tree(ctx, caller.network, res);
  if (!tree) return;
  DepartmentRow row;
  // A null `id` counts as absent and gets a generated one.
  if (body.contains("id") && !body["id"].is_null()) {
    if (!body["id"].is_string() || !valid_department_id(body["id"].get<std::string>())) {
      return refuse(res, 400, "invalid_department_id");
    }
    row.id = body["id"];
    if (tree->find(row.id)) return refuse(res, 409, "department_id_taken");
  } else {
    auto uuid = ravo::random_uuid_v4();
    if (!uuid) return reply_internal(res, uuid.error());
    row.id = "dept-" + uuid->substr(0, 8);
  }
  auto parent = parent_of(body, std::nullopt, res);
  if (!parent) return;
  row.parent_id = *parent;
  // Only administrators add a root; a leader adds below what they lead.
  if (!row.parent_id && !caller.manages) return refuse(res, 403, "owner/admin required");
  // An unknown parent passes this test on purpose, as check_fields then answers 400
  // `parent_not_found` instead of a misleading 403.
  if (row.parent_id && tree->find(*row.parent_id) && !tree->may_change(caller, *row.parent_id)) {
    return refuse(res, 403, "department_scope_denied");
  }
  // check_fields treats a missing name as "keep the current one", which for a new row would be an
  // empty name.
  if (!body.contains("name")) return refuse(res, 400, "invalid_department_name");
  if (!check_fields(ctx, *tree, caller, row, body, res)) return;
  // Counts the rows before the new one is added: with 499 stored the request passes, with 500 it
  // is refused.
  if (tree->rows().size() >= kMaxDepartments) return refuse(res, 400, "too_many_departments");
  auto saved = ctx.store.load()->save_department_row(caller.network, row);
  if (!saved) return reply_internal(res, saved.error());
  reply_department(ctx, caller, row.id, res);
}

void update_department(HubContext& ctx, const OrgCaller& caller, const std::string& id,
                       const nlohmann::json& body, httplib::Response& res) {
  auto tree = load_tree(ctx, caller.network, res);
  if (!tree) return;
  const DepartmentRow* found = tree->find(id);
  if (!found) return refuse(res, 404, "department_not_found");
  // Works on a copy, because the checks below need the tree with the department still in its old
  // place.
  DepartmentRow row = *found;
  if (!tree->may_change(caller, id)) return refuse(res, 403, "department_scope_denied");
  auto parent = parent_of(body, row.parent_id, res);
  if (!parent) return;
  // Compared before `row.parent_id` is overwritten. Sending the current parent again is not a
  // move, so a leader with no right over that parent may still do it.
  if (*parent != row.parent_id) {
    // Moving under another parent needs the right over the new place too.
    if (!*parent && !caller.manages) return refuse(res, 403, "owner/admin required");
    if (*parent && tree->find(**parent) && !tree->may_change(caller, **parent)) {
      return refuse(res, 403, "department_scope_denied");
    }
  }
  row.parent_id = *parent;
  if (!check_fields(ctx, *tree, caller, row, body, res)) return;
  auto saved = ctx.store.load()->save_department_row(caller.network, row);
  if (!saved) return reply_internal(res, saved.error());
  // A new leader or parent changes who the department groups above hold.
  auto synced = sync_department_groups(*ctx.store.load(), caller.network);
  if (!synced) return reply_internal(res, synced.error());
  reply_department(ctx, caller, row.id, res);
}

void delete_department(HubContext& ctx, const OrgCaller& caller, const std::string& id,
                       httplib::Response& res) {
  auto tree = load_tree(ctx, caller.network, res);
  if (!tree) return;
  const DepartmentRow* row = tree->find(id);
  if (!row) return refuse(res, 404, "department_not_found");
  if (!tree->may_change(caller, id)) return refuse(res, 403, "department_scope_denied");
  auto nodes = agent_nodes(ctx, caller.network, res);
  if (!nodes) return;
  size_t agents = static_cast<size_t>(
      std::count_if(nodes->begin(), nodes->end(),
                    [&](const auto& n) { return text_of(n, "department_id") == id; }));
  // Nothing is deleted along with the department: children, people and agents each have to be
  // moved out first. In the reply, `members` adds people and agents, so 2 people and 1 agent give
  // 3.
  size_t children = tree->children(id);
  size_t members = row->members.size() + agents;
  if (children > 0 || members > 0) {
    return reply_json(res, 409,
                      Json{{"ok", false},
                           {"error", "department_not_empty"},
                           {"children", children},
                           {"members", members}});
  }
  auto removed = ctx.store.load()->delete_department_row(caller.network, id);
  if (!removed) return reply_internal(res, removed.error());
  reply_ok(res, Json{{"deleted", id}});
}

void handle_departments(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto segments = raw_segments_after(req, "/api/networks/");
  // [network, "departments", id?]
  if (segments.size() < 2 || segments.size() > 3 || segments[1] != "departments") {
    return refuse(res, 404, "not_found");
  }
  // The caller is checked before the method, so a non-member gets 403 even for a method that would
  // give 405.
  auto caller = org_caller(ctx, req, res, segments[0]);
  if (!caller) return;
  if (segments.size() == 2) {
    if (req.method == "GET") return list_departments(ctx, *caller, res);
    // The same URL pattern is registered for all four methods, so PATCH or DELETE without an id
    // lands here, just as POST with an id reaches the 405 further down.
    if (req.method != "POST") return refuse(res, 405, "method_not_allowed");
    auto body = read_json_body(req, res);
    if (!body) return;
    if (!body->is_object()) return refuse(res, 400, "body must be an object");
    return create_department(ctx, *caller, *body, res);
  }
  const std::string& id = segments[2];
  if (req.method == "GET") return reply_department(ctx, *caller, id, res);
  if (req.method == "DELETE") return delete_department(ctx, *caller, id, res);
  if (req.method != "PATCH") return refuse(res, 405, "method_not_allowed");
  auto body = read_json_body(req, res);
  if (!body) return;
  // `contains` is false for every key of a JSON array or number, so without this test such a body
  // would pass as a change with no fields.
  if (!body->is_object()) return refuse(res, 400, "body must be an object");
  update_department(ctx, *caller, id, *body, res);
}

void handle_node_department(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto segments = raw_segments_after(req, "/api/networks/");
  // [network, "nodes", node, "department"]
  if (segments.size() != 4 || segments[1] != "nodes" || segments[3] != "department") {
    return refuse(res, 404, "not_found");
  }
  auto caller = org_caller(ctx, req, res, segments[0]);
  if (!caller) return;
  if (!ctx.settings.knobs.agent_departments)
    return refuse(res, 501, "agent_departments_unsupported");
  auto body = read_json_body(req, res);
  if (!body) return;
  // The key itself is required: null takes the agent out of its department, while leaving the key
  // out is an error, so an empty object cannot unplace an agent by accident.
  if (!body->is_object() || !body->contains("department_id") ||
      !((*body)["department_id"].is_null() || (*body)["department_id"].is_string())) {
    return refuse(res, 400, "missing field `department_id`");
  }
  std::optional<std::string> target;
  if ((*body)["department_id"].is_string()) target = (*body)["department_id"].get<std::string>();
  const std::string& node_id = segments[2];
  auto network = ctx.store.load()->node_network(node_id);
  if (!network) return reply_internal(res, network.error());
  // An unknown node and a node of another network get the same 404, so a caller does not learn
  // that the id exists elsewhere.
  if (!*network || **network != caller->network) return refuse(res, 404, "node_not_found");
  auto tree = load_tree(ctx, caller->network, res);
  if (!tree) return;
  if (target && !tree->find(*target)) return refuse(res, 400, "department_not_found");
  auto fields = ctx.store.load()->node_fields(node_id);
  if (!fields) return reply_internal(res, fields.error());
  // Empty when the agent has no department. The stored id may also name a department that is no
  // longer in the tree.
  std::string source = text_of(*fields, "department_id");
  bool allowed = caller->manages ||
                 ((target ? tree->may_change(*caller, *target) : !source.empty()) &&
                  (source.empty() || !tree->find(source) || tree->may_change(*caller, source)) &&
                  (target || !source.empty()));
  if (!allowed) {
    return reply_json(res, 403,
                      Json{{"ok", false},
                           {"error", "department_scope_denied"},
                           {"detail", "only the network's administrators or the leaders of both "
                                      "departments may move this agent"}});
  }
  // No department is written as an explicit null, which text_of later reads as "". The new
  // `updated_at` is among the fields agent_entry shows in the directory.
  Json change{{"department_id", target ? Json(*target) : Json(nullptr)},
              {"updated_at", iso_time(now_ms())}};
  auto merged = ctx.store.load()->merge_node_fields(node_id, change);
  if (!merged) return reply_internal(res, merged.error());
  reply_ok(res, Json{{"node_id", node_id}, {"department_id", change["department_id"]}});
}

// Absent or empty gives the fallback; nullopt means the value was bad, and the caller answers 400.
std::optional<int64_t> number_query(const httplib::Request& req, std::string_view name,
                                    int64_t fallback) {
  auto value = raw_query_value(req, name);
  if (!value || value->empty()) return fallback;
  int64_t out = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), out);
  // The whole text must be one number in range: "12a" stops before the end, "+5" is not accepted
  // by from_chars, a value too big for int64 sets `ec`, and "-1" parses but is refused as
  // negative.
  if (ec != std::errc() || end != value->data() + value->size() || out < 0) return std::nullopt;
  return out;
}

// Copies a fixed choice of keys, so other stored node fields do not reach the directory. Optional
// keys are left out when absent instead of being sent as null.
Json agent_entry(const Json& node) {
  Json entry{{"node_id", node["node_id"]}, {"alias", node["alias"]}};
  for (const char* key :
       {"department_id", "updated_at", "lifecycle_state", "tags", "description"}) {
    if (node.contains(key)) entry[key] = node[key];
  }
  return entry;
}

void handle_directory(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto network = raw_query_value(req, "network_id");
  if (!network || network->empty()) return refuse(res, 400, "network_id_required");
  auto caller = org_caller(ctx, req, res, *network);
  if (!caller) return;
  auto limit = number_query(req, "limit", 50);
  auto offset = number_query(req, "offset", 0);
  if (!limit || !offset || *limit < 1 || *limit > kMaxDirectoryPage) {
    return refuse(res, 400, "invalid paging");
  }
  auto members = ctx.store.load()->network_members(*network);
  if (!members) return reply_internal(res, members.error());
  auto tree = load_tree(ctx, *network, res);
  if (!tree) return;
  auto nodes = agent_nodes(ctx, *network, res);
  if (!nodes) return;
  // The map points into the rows of `tree`, which therefore has to stay alive until the reply is
  // built. `emplace` keeps the first entry, so a person listed in several departments is shown in
  // the first one in row order.
  std::map<std::string, const DepartmentRow*> department_of;
  for (const auto& row : tree->rows()) {
    for (const auto& m : row.members) {
      if (m.is_string()) department_of.emplace(m.get<std::string>(), &row);
    }
  }
  std::set<std::string> owners;
  Json people = Json::array();
  auto total = static_cast<int64_t>(members->size());
  // With 120 members, offset 100 and limit 50, this covers 100 to 119 and there is no further
  // page; with offset 50, 50 + 50 < 120 gives `next_offset` 100. An offset past the end gives an
  // empty page, not an error.
  for (int64_t i = *offset; i < total && i < *offset + *limit; ++i) {
    const Json& member = (*members)[static_cast<size_t>(i)];
    std::string user_id = member["user_id"];
    Json agents = Json::array();
    for (const auto& node : *nodes) {
      if (text_of(node, "owner_user_id") == user_id) agents.push_back(agent_entry(node));
    }
    auto found = department_of.find(user_id);
    people.push_back(
        Json{{"user_id", user_id},
             {"username", member["username"]},
             {"display_name", member["display_name"]},
             {"department", found == department_of.end()
                                ? Json(nullptr)
                                : Json{{"id", found->second->id}, {"name", found->second->name}}},
             {"agents", std::move(agents)}});
  }
  // Built from all members and not just this page, or agents owned by people on other pages would
  // appear as unowned. The list is thus the same on every page, and it includes agents whose owner
  // is not a member of the network.
  for (const auto& member : *members) owners.insert(member["user_id"].get<std::string>());
  Json unowned = Json::array();
  for (const auto& node : *nodes) {
    if (!owners.contains(text_of(node, "owner_user_id"))) unowned.push_back(agent_entry(node));
  }
  bool more = *offset + *limit < total;
  Json body{{"people", std::move(people)},
            {"agents_without_owner", std::move(unowned)},
            {"agent_department_supported", ctx.settings.knobs.agent_departments},
            {"has_more", more}};
  if (more) body["next_offset"] = *offset + *limit;
  reply_ok(res, std::move(body));
}

}  // namespace

// The handlers keep a reference to `ctx`, so it must outlive the server.
void add_org_routes(httplib::Server& http, HubContext& ctx) {
  auto departments = [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_departments(ctx, req, res);
  };
  // The optional group lets one pattern serve both the collection and a single department;
  // handle_departments splits the path again to tell them apart.
  const char* pattern = R"(/api/networks/[^/]+/departments(/[^/]+)?)";
  http.Get(pattern, departments);
  http.Post(pattern, departments);
  http.Patch(pattern, departments);
  http.Delete(pattern, departments);
  http.Put(R"(/api/networks/[^/]+/nodes/[^/]+/department)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_node_department(ctx, req, res);
           });
  http.Get("/api/requirements/people/directory",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_directory(ctx, req, res);
           });
}

}  // namespace tessiva

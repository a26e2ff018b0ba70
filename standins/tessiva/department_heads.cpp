/*
 * Decides who leads which departments and moves a person between them. The right to lead is
 * inherited down the tree, so it is checked by climbing the parents, while the list of managed
 * departments names only the direct ones. A move checks the body, the membership, the target and
 * the caller's right before its first write, so a refused request changes nothing. Once the rows
 * are saved, the department groups are synced from the stored tree.
 */
#include "department_heads.h"

#include "department_group_sync.h"
#include "route_helpers.h"

#include <optional>
#include <set>

namespace tessiva {

namespace {

const DepartmentRow* find_row(const std::vector<DepartmentRow>& rows, const std::string& id) {
  for (const auto& r : rows) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// Entries that are not strings are passed over rather than treated as an error.
bool lists(const Json& ids, const std::string& user_id) {
  for (const auto& m : ids) {
    if (m.is_string() && m.get<std::string>() == user_id) return true;
  }
  return false;
}

}  // namespace

bool leads_department(const std::vector<DepartmentRow>& rows, const std::string& id,
                      const std::string& user_id) {
  std::set<std::string> seen;
  // The loop condition also records the visit: a department seen before makes the insert fail and
  // ends a cycle, and a missing parent ends the climb at the top. With "web" below "rnd", a leader
  // of "rnd" is found on the second round when asked about "web".
  for (std::optional<std::string> at = id; at && seen.insert(*at).second;) {
    const DepartmentRow* row = find_row(rows, *at);
    if (!row) return false;
    if (row->leader_user_id == user_id || lists(row->managers, user_id)) return true;
    at = row->parent_id;
  }
  return false;
}

Json managed_department_ids(HubStore& store, const std::string& network,
                            const std::string& user_id) {
  Json ids = Json::array();
  auto rows = store.department_rows(network);
  if (!rows) return ids;
  for (const auto& r : *rows) {
    if (r.leader_user_id == user_id || lists(r.managers, user_id)) ids.push_back(r.id);
  }
  return ids;
}

void put_member_department(HubContext& ctx, const Principal& caller, const std::string& network,
                           bool caller_manages, const std::string& user_id,
                           const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object() || !body->contains("department_id") ||
      !((*body)["department_id"].is_null() || (*body)["department_id"].is_string())) {
    return reply_error(res, 400, "invalid_department_id");
  }
  // Stays empty when the body holds null, which means "in no department" from here on.
  std::optional<std::string> target;
  if ((*body)["department_id"].is_string()) target = (*body)["department_id"].get<std::string>();
  HubStore& store = *ctx.store.load();
  auto role = store.member_role(network, user_id);
  // Two layers are unpacked: the outer one fails when the store could not be read, the inner one
  // is empty when the person is not in the network.
  if (!role) return reply_internal(res, role.error());
  if (!*role) return reply_error(res, 404, "member_not_found");
  auto rows = store.department_rows(network);
  if (!rows) return reply_internal(res, rows.error());
  // This comes before the check of the caller's right, so a head who names an unknown department
  // gets 400 and not 403.
  if (target && !find_row(*rows, *target)) return reply_error(res, 400, "department_not_found");
  const DepartmentRow* current = nullptr;
  for (const auto& r : *rows) {
    if (lists(r.members, user_id)) current = &r;
  }
  if (!caller_manages) {
    // A head needs both ends of the move: a person in no department has no current row, and a null
    // target has no destination, so both are left to the network's managers. The test of current
    // also guards the pointer used right after it.
    bool may = target && current && leads_department(*rows, current->id, caller.user_id) &&
               leads_department(*rows, *target, caller.user_id);
    if (!may) return reply_error(res, 403, "department_scope_denied");
  }
  // Each row is a copy, changed and saved whole. Rows that are already right are skipped, so
  // placing someone where they already are saves no row, though the groups are still synced.
  for (auto row : *rows) {
    bool in = lists(row.members, user_id);
    bool wanted = target && row.id == *target;
    if (in == wanted) continue;
    Json members = Json::array();
    for (const auto& m : row.members) {
      if (!(m.is_string() && m.get<std::string>() == user_id)) members.push_back(m);
    }
    if (wanted) members.push_back(user_id);
    row.members = std::move(members);
    auto saved = store.save_department_row(network, row);
    if (!saved) return reply_internal(res, saved.error());
  }
  // Department groups follow the person: out of the old ones, into the new.
  auto synced = sync_department_groups(store, network);
  if (!synced) return reply_internal(res, synced.error());
  reply_ok(res,
           Json{{"user_id", user_id}, {"department_id", target ? Json(*target) : Json(nullptr)}});
}

}  // namespace tessiva

/*
 * Works out who belongs to a department's group from the rows of the tree, and brings the stored
 * groups in line with that. The sync reads the rows once, skips departments without a group, and
 * writes only the differences between the computed people and the stored members. A store error
 * ends the run through TRY, and nothing here undoes the changes made before it.
 */
#include "department_group_sync.h"

#include <map>

namespace tessiva {

namespace {

void add_ids(std::set<std::string>& out, const Json& ids) {
  if (!ids.is_array()) return;
  for (const auto& id : ids) {
    if (id.is_string() && !id.get<std::string>().empty()) out.insert(id.get<std::string>());
  }
}

}  // namespace

std::set<std::string> department_group_people(const std::vector<DepartmentRow>& rows,
                                              const std::string& department_id) {
  std::map<std::string, std::vector<const DepartmentRow*>> children;
  const DepartmentRow* top = nullptr;
  for (const auto& r : rows) {
    if (r.id == department_id) top = &r;
    // A row that names itself as parent is not filed as its own child.
    if (r.parent_id && *r.parent_id != r.id) children[*r.parent_id].push_back(&r);
  }
  std::set<std::string> people;
  if (!top) return people;
  std::set<std::string> seen;
  std::vector<const DepartmentRow*> open{top};
  while (!open.empty()) {
    const DepartmentRow* at = open.back();
    open.pop_back();
    // A department reached a second time is skipped, which is what ends the walk when the parents
    // form a cycle.
    if (!seen.insert(at->id).second) continue;
    add_ids(people, at->members);
    add_ids(people, at->managers);
    if (at->leader_user_id && !at->leader_user_id->empty()) people.insert(*at->leader_user_id);
    for (const DepartmentRow* child : children[at->id]) open.push_back(child);
  }
  return people;
}

ravo::Result<void> sync_department_groups(HubStore& store, const std::string& network_id) {
  auto rows = TRY(store.department_rows(network_id));
  for (const auto& row : rows) {
    auto group = TRY(store.department_group(network_id, row.id));
    if (!group) continue;
    std::set<std::string> wanted = department_group_people(rows, row.id);
    Json members = TRY(store.group_members(*group));
    for (const auto& m : members) {
      std::string user = m.value("user_id", "");
      bool through_department = m.value("source", "") == "department";
      // The erase does two jobs: it tells whether the member is still wanted, and it leaves in the
      // set only people to add. With wanted {a, b} and members {b, c}, b stays, c goes if its
      // source is "department", and a is added below. A wanted member added by hand is erased too,
      // so it keeps its own source.
      if (wanted.erase(user) == 0 && through_department) {
        TRY(store.remove_group_member(*group, user));
      }
    }
    for (const auto& user : wanted) TRY(store.add_group_member(*group, user, "department"));
  }
  return {};
}

}  // namespace tessiva

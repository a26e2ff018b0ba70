/*
 * load() collects the people and agents of a department and its descendants once, and matches()
 * then tests each task against those two sets without going back to the store. The sets are a
 * snapshot, so later changes to the tree need a new load().
 */
#include "requirement_department_filter.h"

namespace tessiva {
namespace {

// The contains() test must come before the lookup, since reading an absent key of a const object
// is undefined.
std::string text_of(const Json& v, const char* key) {
  return v.is_object() && v.contains(key) && v[key].is_string() ? v[key].get<std::string>() : "";
}

}  // namespace

ravo::Result<std::optional<DepartmentFilter>> DepartmentFilter::load(
    HubStore& store, const std::string& network, const std::string& department_id) {
  auto rows = TRY(store.department_rows(network));
  std::set<std::string> within;
  for (const auto& row : rows) {
    if (row.id == department_id) within.insert(row.id);
  }
  if (within.empty()) return std::optional<DepartmentFilter>();
  // Below it, however deep; a looping parent chain adds nothing twice.
  for (bool grew = true; grew;) {
    // Repeats until a pass adds nothing, because rows may list a child before its parent. With c
    // under b under a, listed c, b, a, the first pass adds b, the second c, and the third ends it.
    grew = false;
    for (const auto& row : rows) {
      if (row.parent_id && within.contains(*row.parent_id) && within.insert(row.id).second)
        grew = true;
    }
  }
  DepartmentFilter filter;
  for (const auto& row : rows) {
    if (!within.contains(row.id)) continue;
    for (const auto& m : row.members) {
      if (m.is_string()) filter.people_.insert(m.get<std::string>());
    }
  }
  auto nodes = TRY(store.list_nodes({network}, std::nullopt));
  for (const auto& node : nodes) {
    std::string id = text_of(node, "node_id");
    auto fields = TRY(store.node_fields(id));
    if (filter.people_.contains(text_of(fields, "owner_user_id")) ||
        within.contains(text_of(fields, "department_id"))) {
      filter.nodes_.insert(id);
    }
  }
  return std::optional<DepartmentFilter>(std::move(filter));
}

bool DepartmentFilter::matches(const Json& requirement) const {
  for (const char* key : {"owner", "agent_owner"}) {
    if (!requirement.contains(key)) continue;
    const Json& who = requirement[key];
    std::string id = text_of(who, "id");
    std::string kind = text_of(who, "kind");
    // The kind picks the set, so a person and a node with equal ids are not confused.
    if (kind == "user" && people_.contains(id)) return true;
    if (kind == "node" && nodes_.contains(id)) return true;
  }
  return false;
}

}  // namespace tessiva

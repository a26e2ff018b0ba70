/*
 * Takes the department-scoped manage_nodes grants out of a grants request, so the other entries
 * can be handled apart, and puts them back afterwards. split_admin_scope checks each one and keeps
 * its index in the original list beside it; merge_admin_scope uses those indexes to restore the
 * order. The pairs must stay in ascending index order between the two.
 */
#include "admin_scope.h"

#include "department_heads.h"
#include "route_helpers.h"

#include <algorithm>

namespace tessiva {

// An empty optional means the error reply is already in res. A body without a grants array comes
// back whole in others, with nothing scoped.
std::optional<AdminScopeSplit> split_admin_scope(HubContext& ctx, const Principal& granter,
                                                 const std::string& network, const Json& body,
                                                 httplib::Response& res) {
  AdminScopeSplit split{body, {}};
  if (!body.is_object() || !body.contains("grants") || !body["grants"].is_array()) return split;
  Json others = Json::array();
  std::optional<std::vector<DepartmentRow>> rows;
  std::optional<bool> manages;
  const Json& grants = body["grants"];
  for (size_t i = 0; i < grants.size(); ++i) {
    const Json& g = grants[i];
    if (!g.is_object() || g.value("capability", Json()) != "manage_nodes") {
      others.push_back(g);
      continue;
    }
    if (g.value("scope_kind", Json()) != "department") {
      reply_error(res, 400, "invalid_scope_kind");
      return std::nullopt;
    }
    const Json id = g.value("scope_id", Json());
    if (!id.is_string() || id.get<std::string>().empty()) {
      reply_error(res, 400, "scope_id_required");
      return std::nullopt;
    }
    // Departments and roles are read once, at the first valid manage_nodes entry, so a request
    // without one costs no lookups.
    if (!rows) {
      auto read = ctx.store.load()->department_rows(network);
      if (!read) {
        reply_internal(res, read.error());
        return std::nullopt;
      }
      rows = read.release_value();
      auto role = ctx.store.load()->member_role(network, granter.user_id);
      auto hub_role = ctx.store.load()->hub_role(granter.user_id);
      if (!role || !hub_role) {
        reply_internal(res, !role ? role.error() : hub_role.error());
        return std::nullopt;
      }
      std::string in_network = role->value_or("");
      manages = in_network == "owner" || in_network == "admin" || *hub_role == "admin";
    }
    const std::string department = id.get<std::string>();
    bool known = false;
    for (const auto& r : *rows) known = known || r.id == department;
    if (!known) {
      reply_error(res, 400, "department_not_found");
      return std::nullopt;
    }
    if (!*manages && !leads_department(*rows, department, granter.user_id)) {
      reply_error(res, 403, "permission_denied");
      return std::nullopt;
    }
    // Rebuilt from the checked fields: level is always "edit", whatever the request said, and
    // extra fields are dropped.
    split.scoped.emplace_back(i, Json{{"capability", "manage_nodes"},
                                      {"scope_kind", "department"},
                                      {"scope_id", department},
                                      {"level", "edit"}});
  }
  split.others["grants"] = std::move(others);
  return split;
}

Json merge_admin_scope(Json others, const std::vector<std::pair<size_t, Json>>& scoped) {
  if (!others.is_array()) return others;
  // With others [a, b] and entries x at 1 and y at 3, the steps give [a, x, b], then [a, x, b, y].
  // When others is shorter than the index, min() puts the entry at the end.
  for (const auto& [at, entry] : scoped) {
    size_t place = std::min(at, others.size());
    others.insert(others.begin() + static_cast<std::ptrdiff_t>(place), entry);
  }
  return others;
}

}  // namespace tessiva

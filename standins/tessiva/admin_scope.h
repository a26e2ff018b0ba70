// The "manage_nodes" entries of a person's grants: an administrator limited
// to one department. They are checked apart from the node-level grants,
// since only the department's own managers may hand them out.
#pragma once

#include "hub_server.h"
#include "hub_store.h"

#include <httplib.h>

#include <optional>
#include <utility>
#include <vector>

namespace tessiva {

struct AdminScopeSplit {
  // The body with the scope entries taken out, for the ordinary checks.
  Json others;
  // The accepted scope entries with their place in the list.
  std::vector<std::pair<size_t, Json>> scoped;
};

// Replies and returns none when a scope entry is refused: its kind
// (invalid_scope_kind), a missing department (scope_id_required), one not in
// `network` (department_not_found), or a granter who is no owner or admin and
// does not lead that department (permission_denied).
std::optional<AdminScopeSplit> split_admin_scope(HubContext& ctx, const Principal& granter,
                                                 const std::string& network, const Json& body,
                                                 httplib::Response& res);

// `others` as stored, with the scope entries back in their places.
Json merge_admin_scope(Json others, const std::vector<std::pair<size_t, Json>>& scoped);

}  // namespace tessiva

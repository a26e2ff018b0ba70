// Department heads among the people of a network: which departments a person
// leads, and moving a person between departments under the heads' rules.
#pragma once

#include "hub_server.h"
#include "hub_store.h"

#include <httplib.h>

#include <string>
#include <vector>

namespace tessiva {

// Whether `user_id` leads `id` or a department above it (as leader or one of
// its managers). A cycle in the parents ends the walk.
bool leads_department(const std::vector<DepartmentRow>& rows, const std::string& id,
                      const std::string& user_id);

// The ids of the departments `user_id` leads directly; empty on a read error.
Json managed_department_ids(HubStore& store, const std::string& network,
                            const std::string& user_id);

// PUT /api/networks/{n}/members/{u}/department {department_id | null}. The
// network's managers place anyone; a head moves only people of the
// departments it leads into departments it leads, and never to none.
void put_member_department(HubContext& ctx, const Principal& caller, const std::string& network,
                           bool caller_manages, const std::string& user_id,
                           const httplib::Request& req, httplib::Response& res);

}  // namespace tessiva

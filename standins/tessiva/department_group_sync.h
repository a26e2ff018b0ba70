// Who belongs to a department group through the department: the people of
// the department and of every department below it, and the leaders and
// managers of those departments. Hand-added members are never touched.
#pragma once

#include "hub_store.h"

#include <set>
#include <string>
#include <vector>

namespace tessiva {

// The user ids a department's group holds through the department tree. A
// cycle in the parents is walked once.
std::set<std::string> department_group_people(const std::vector<DepartmentRow>& rows,
                                              const std::string& department_id);

// Brings every department group of the network in line with the tree: adds
// the people the department now holds (source "department") and removes the
// "department" members it no longer holds.
ravo::Result<void> sync_department_groups(HubStore& store, const std::string& network_id);

}  // namespace tessiva

// The department filter of the task list: a task belongs to a department
// when its owner is a person of that department or of one below it, or an
// agent owned by such a person or placed in one of those departments.
#pragma once

#include "hub_store.h"

#include <optional>
#include <set>
#include <string>

namespace tessiva {

class DepartmentFilter {
 public:
  // Empty when the department is not in the network's tree.
  static ravo::Result<std::optional<DepartmentFilter>> load(HubStore& store,
                                                            const std::string& network,
                                                            const std::string& department_id);
  bool matches(const Json& requirement) const;

 private:
  std::set<std::string> people_;
  std::set<std::string> nodes_;
};

}  // namespace tessiva

/*
 * Looks up object members by key with linear scans in text order.
 */
#include "common/json/read.h"

namespace ravo::json {

std::vector<const Node*> find_members(const Node& object, std::string_view key) {
  std::vector<const Node*> found;
  for (const Member m : object.members()) {
    // A cut-short object can end in a key without a value; such a member is left out.
    if (m.key == key && m.value != nullptr) found.push_back(m.value);
  }
  return found;
}

const Node* find_member(const Node& object, std::string_view key) {
  for (const Member m : object.members()) {
    if (m.key == key) return m.value;
  }
  return nullptr;
}

}  // namespace ravo::json

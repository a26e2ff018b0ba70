#include "selftest/self_test_matchers.h"

namespace ravo::selftest {

namespace {

bool element_matches(const nlohmann::ordered_json& element, ExpectedMembers expected) {
  if (!element.is_object()) return false;
  for (const auto& [key, value] : expected) {
    auto it = element.find(key);
    if (it == element.end() || !it->is_string()) return false;
    if (it->get_ref<const std::string&>() != value) return false;
  }
  return true;
}

}  // namespace

bool any_element_matches(const nlohmann::ordered_json& array, ExpectedMembers expected) {
  if (!array.is_array()) return false;
  for (const auto& element : array) {
    if (element_matches(element, expected)) return true;
  }
  return false;
}

bool find_smoke_node(const nlohmann::ordered_json& sessions) {
  return any_element_matches(sessions, {{"alias", "packaged-smoke-node"}});
}

bool find_smoke_task(const nlohmann::ordered_json& tasks) {
  return any_element_matches(
      tasks, {{"to_name", "packaged-smoke-node"}, {"content", "packaged local workspace task"}});
}

bool find_previous_version_node(const nlohmann::ordered_json& sessions) {
  return any_element_matches(sessions, {{"alias", "previous-version-node"}});
}

bool find_previous_version_task(const nlohmann::ordered_json& tasks) {
  return any_element_matches(
      tasks, {{"to_name", "previous-version-node"}, {"content", "previous-version-task"}});
}

const nlohmann::ordered_json& array_member(const nlohmann::ordered_json& body,
                                           std::string_view key) {
  static const nlohmann::ordered_json kNull;
  if (!body.is_object()) return kNull;
  auto it = body.find(key);
  if (it == body.end() || !it->is_array()) return kNull;
  return *it;
}

}  // namespace ravo::selftest

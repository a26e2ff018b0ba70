// Finding an expected node or task in a list the Hub answered: true when at
// least one element is an object whose keys hold exactly the given strings.
// Non-objects, missing keys and non-string values never match; neither does
// a value that is not an array.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string_view>
#include <utility>

namespace ravo::selftest {

using ExpectedMembers = std::initializer_list<std::pair<std::string_view, std::string_view>>;

bool any_element_matches(const nlohmann::ordered_json& array, ExpectedMembers expected);

bool find_smoke_node(const nlohmann::ordered_json& sessions);
bool find_smoke_task(const nlohmann::ordered_json& tasks);
bool find_previous_version_node(const nlohmann::ordered_json& sessions);
bool find_previous_version_task(const nlohmann::ordered_json& tasks);

// The member `key` of a body when it is an array, else null (never matches).
const nlohmann::ordered_json& array_member(const nlohmann::ordered_json& body,
                                           std::string_view key);

}  // namespace ravo::selftest

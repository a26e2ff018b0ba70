// Typed looks at the members of a node's frame: a member counts only when it
// has the JSON type asked for; any other type reads as absent.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_ipc {

// A JSON integer of 0 or more (never a number with a fraction or exponent,
// which nlohmann keeps as a float).
std::optional<std::uint64_t> as_non_negative_u64(const nlohmann::json& value);

// The member `key` of an object, or nullptr (also for a non-object).
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

const std::string* string_member(const nlohmann::json& object, std::string_view key);
std::optional<bool> bool_member(const nlohmann::json& object, std::string_view key);
std::optional<std::uint64_t> u64_member(const nlohmann::json& object, std::string_view key);

}  // namespace ravo::local_ipc

// The words of our reading faults, in the family later modules quote
// ("invalid type: integer `5`, expected a string").
#pragma once

#include "common/json/node.h"

#include <span>
#include <string>
#include <string_view>

namespace ravo::json {

// What a value is, as a fault names it: null, boolean `true`, integer `5`,
// floating point `1000.0` (printed the way nlohmann writes the double),
// string "x" (JSON-escaped), sequence, map.
std::string describe_found(const Node& node);

// The list after "expected": `a`; `a` or `b`; one of `a`, `b`, `c`.
std::string expected_names(std::span<const std::string_view> names);

// A string as JSON text, quotes and escapes included.
std::string quoted(std::string_view text);

// The fault texts themselves.
std::string invalid_type(const Node& found, std::string_view wanted);
std::string invalid_value(std::string_view found, std::string_view wanted);
std::string invalid_length(std::size_t length, std::string_view expecting, std::size_t elements);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_field(std::string_view name, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected);

}  // namespace ravo::json

// Bridges between the positioned tree and nlohmann's DOM, and the one way
// this program writes JSON text.
//
// Writing always uses error_handler_t::replace: a text that is not valid
// UTF-8 (a path, a line of a log) is written with U+FFFD instead of making
// dump() throw. Use nlohmann::ordered_json to keep keys in insertion order,
// nlohmann::json where keys must be byte-sorted.
#pragma once

#include "common/json/node.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ravo::json {

// Compact: no white space between tokens.
std::string dump_compact(const nlohmann::ordered_json& value);
std::string dump_compact(const nlohmann::json& value);

// Two-space indentation, one member or element per line, no final newline.
std::string dump_pretty(const nlohmann::ordered_json& value);
std::string dump_pretty(const nlohmann::json& value);

// The node as a DOM, for bodies that need one. Of a repeated key the last
// value wins, in the place of the first (as nlohmann's own parser does).
// Non-negative integers become unsigned numbers, negative ones integers, and
// everything else with a fraction, an exponent or beyond 64 bits a double.
nlohmann::ordered_json to_ordered_json(const Node& node);

// The text as a JSON string, null when there is none.
nlohmann::ordered_json optional_text_value(const std::optional<std::string>& text);

}  // namespace ravo::json

// Reading the small JSON files of the daemon (manifests, node configs) with
// the shared strict reader: a repeated key is an error, not a silent last
// value, and every fault says where it is.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace ravo::local_daemon {

// "… at line L column C" on a syntax fault or a repeated key.
Result<nlohmann::ordered_json> parse_json_strict(std::string_view text);

// The whole file; the operating system's error text on failure. At most
// `max_bytes` are read when non-zero.
Result<std::string> read_text_file(const std::string& path, std::size_t max_bytes = 0);

// The string member `key` of an object, or none.
std::optional<std::string> string_member(const nlohmann::ordered_json& value, std::string_view key);

// The string member `key` of the JSON in the file at `path` (at most
// `max_bytes` read when non-zero); none when the file cannot be read or
// parsed, as a missing or half-written file is no answer at all.
std::optional<std::string> string_member_of_file(const std::string& path, std::string_view key,
                                                 std::size_t max_bytes = 0);

}  // namespace ravo::local_daemon

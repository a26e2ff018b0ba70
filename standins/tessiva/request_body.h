// Request bodies: strict JSON (a repeated key is refused) and typed fields.
// Field errors name the field but never quote its value, since auth bodies
// carry passwords.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessiva {

// The whole body as one JSON value; syntax errors and duplicate keys fail.
// JSON bodies are at most 1 MiB whatever the server's transfer limit.
inline constexpr std::size_t kMaxJsonBodyBytes = 1u << 20;
ravo::Result<nlohmann::json> parse_request_body(std::string_view body);

// Object fields. A missing key or null gives none; a value of another type
// fails with "invalid type for field `name`, expected ...".
ravo::Result<std::optional<std::string>> optional_string_field(const nlohmann::json& body,
                                                               std::string_view name);
ravo::Result<std::string> string_field(const nlohmann::json& body, std::string_view name);
ravo::Result<std::optional<bool>> optional_bool_field(const nlohmann::json& body,
                                                      std::string_view name);
ravo::Result<std::optional<int64_t>> optional_integer_field(const nlohmann::json& body,
                                                            std::string_view name);

}  // namespace tessiva

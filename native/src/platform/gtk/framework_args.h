// Reading the argument object of a framework command (already a DOM: these
// arguments are small and untyped, unlike the program's own commands).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace ravo::platform::gtk {

using Json = nlohmann::ordered_json;

// "missing field `{key}`" / "invalid type for `{key}`, expected a string".
Result<std::string> string_arg(const Json& args, std::string_view key);
std::optional<std::string> optional_string_arg(const Json& args, std::string_view key);
Result<double> number_arg(const Json& args, std::string_view key);
std::optional<double> optional_number_arg(const Json& args, std::string_view key);
Result<bool> bool_arg(const Json& args, std::string_view key);
std::optional<bool> optional_bool_arg(const Json& args, std::string_view key);

}  // namespace ravo::platform::gtk

// The JSON bodies the local Hub self-test sends. nlohmann::json keeps keys
// in ascending byte order at every level, which is the order they go out in.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace ravo::selftest {

inline constexpr std::string_view kSmokeNodeAlias = "packaged-smoke-node";
inline constexpr std::string_view kSmokeTaskText = "packaged local workspace task";

nlohmann::json node_token_request(std::string_view network_id);
// The MCP "tools/call" of report_status for the smoke node.
nlohmann::json report_status_request(std::string_view network_id);
nlohmann::json task_dispatch_request(std::string_view network_id);

}  // namespace ravo::selftest

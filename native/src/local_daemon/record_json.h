// JSON values shared by the outcome, scan and identity writers.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

nlohmann::ordered_json optional_text_value(const std::optional<std::string>& text);
nlohmann::ordered_json tool_info_value(const std::optional<DaemonToolInfo>& tool);

}  // namespace ravo::local_daemon

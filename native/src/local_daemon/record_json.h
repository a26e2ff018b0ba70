// JSON values shared by the outcome, scan and identity writers.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json/dom.h"
#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

using json::optional_text_value;
nlohmann::ordered_json tool_info_value(const std::optional<DaemonToolInfo>& tool);

}  // namespace ravo::local_daemon

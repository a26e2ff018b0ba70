// Readers for the record arguments whose types the shell owns.
#pragma once

#include <vector>

#include "common/json/node.h"
#include "common/result.h"
#include "desktop/tray_model_state.h"

namespace ravo {

// `items` of tray_update: an array of TrayItem, each an object {alias,
// count} (other members ignored) or an array [alias, count].
Result<std::vector<desktop::TrayItem>> read_tray_items(const json::Node& value);
Result<void> check_tray_items(const json::Node& value);

}  // namespace ravo

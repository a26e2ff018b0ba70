/*
 * Reads tray items through the generic JSON reader.
 */
#include "app/record_readers.h"

#include "common/json/read.h"

namespace ravo {

Result<std::vector<desktop::TrayItem>> read_tray_items(const json::Node& value) {
  return json::read_value<std::vector<desktop::TrayItem>>(value);
}

// Runs the full read and drops the items, so checking and reading accept exactly the same input.
Result<void> check_tray_items(const json::Node& value) {
  TRY(read_tray_items(value));
  return ok();
}

}  // namespace ravo

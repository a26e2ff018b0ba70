#include "local_daemon/record_json.h"

namespace ravo::local_daemon {

nlohmann::ordered_json tool_info_value(const std::optional<DaemonToolInfo>& tool) {
  if (!tool) return nullptr;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = tool->path;
  out["version"] = optional_text_value(tool->version);
  return out;
}

}  // namespace ravo::local_daemon

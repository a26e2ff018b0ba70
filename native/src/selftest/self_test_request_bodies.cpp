/*
 * Builds the JSON bodies for a node token, a status report and a task. They share one alias, so
 * all three speak of the same node.
 */
#include "selftest/self_test_request_bodies.h"

namespace ravo::selftest {

nlohmann::json node_token_request(std::string_view network_id) {
  // A brace list becomes an object only when each element is a pair starting with a string;
  // otherwise nlohmann::json makes an array.
  return {{"network_id", network_id}, {"node_name", kSmokeNodeAlias}};
}

nlohmann::json report_status_request(std::string_view network_id) {
  return {{"id", 1},
          {"jsonrpc", "2.0"},
          {"method", "tools/call"},
          {"params",
           {{"arguments",
             {{"agent", "desktop-packaged-smoke"},
              {"alias", kSmokeNodeAlias},
              {"network_id", network_id},
              {"resume_id", "packaged-smoke-resume"},
              {"status", "idle"}}},
            {"name", "report_status"}}}};
}

nlohmann::json task_dispatch_request(std::string_view network_id) {
  return {{"alias", kSmokeNodeAlias},
          {"from", "local-admin"},
          {"network_id", network_id},
          {"priority", "normal"},
          {"task", kSmokeTaskText}};
}

}  // namespace ravo::selftest

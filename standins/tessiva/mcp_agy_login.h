// The Antigravity sign-in of a node over /mcp: `start_agy_login` asks the
// node for a Google sign-in link, `submit_agy_login_code` hands it the code
// the person pasted, and `get_rules_file_result` reads either request back
// (the Hub keeps login requests in the same result table as rules files).
// The stand-in plays the node: a start finishes at once with a link, and a
// submit signs the node in, except for the codes "invalid-code" (refused as
// invalid_code) and "alias-undefined" (the older Hub's ReferenceError).
// Codes are never stored.
#pragma once

#include "hub_server.h"
#include "mcp_node_lifecycle.h"

#include <string>

namespace tessiva {

// Whether this module answers the call: its two tools always, the result
// read only for a request it made.
bool is_agy_login_call(const std::string& tool, const Json& args);
Json agy_login_tool_list();
ToolAnswer agy_login_call(HubContext& ctx, const Principal& who, const std::string& tool,
                          const Json& args);

}  // namespace tessiva

// The route groups of the stand-in Hub, one file each.
#pragma once

#include "hub_server.h"

#include <httplib.h>

namespace tessiva {

void add_health_route(httplib::Server& http, HubContext& ctx);
// register, login, me, tokens, node-token
void add_account_routes(httplib::Server& http, HubContext& ctx);
// POST /mcp (report_status)
void add_mcp_routes(httplib::Server& http, HubContext& ctx);
// status, task, tasks, nodes
void add_network_routes(httplib::Server& http, HubContext& ctx);
// host supervisors: list, register, heartbeat
void add_supervisor_routes(httplib::Server& http, HubContext& ctx);
// the two event streams and the test publishing route
void add_event_routes(httplib::Server& http, HubContext& ctx);

}  // namespace tessiva

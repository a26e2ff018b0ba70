// Test knobs of the node relay: a node that refuses what it is asked (its
// logs withheld, its target gone, a node of another network), one whose
// answers are purged before anyone reads them, one that holds its requests
// unanswered, and a Hub whose long-poll
// route is missing. Set through POST /api/standin/relay-refusals
// with the test API; they live as long as the Hub context.
#pragma once

#include "hub_server.h"

#include <optional>
#include <string>

namespace tessiva {

// The refusal code the node gives `tool`, if a test set one (for this tool or
// for every relayed tool of the node).
std::optional<std::string> relay_refusal(const HubContext& ctx, const std::string& node_id,
                                         const std::string& tool);

// Whether the node's answers are purged at once (a result read back without
// its content, as after a first read elsewhere).
bool relay_purges_at_once(const HubContext& ctx, const std::string& node_id);

// Whether the node leaves its requests unanswered for now (a slow node, so
// that a second request meets the first still in flight).
bool relay_holds(const HubContext& ctx, const std::string& node_id);

// The status the long-poll route answers instead of holding (404, 405 or 501),
// or none for the working route.
std::optional<int> long_poll_refusal(const HubContext& ctx);

void add_node_relay_knob_routes(httplib::Server& http, HubContext& ctx);

}  // namespace tessiva

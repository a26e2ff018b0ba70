// The /mcp tool `send_message` people call: a message into an agent's
// running turn (`steer`) or a control (`interrupt`). The stand-in answers
// from the target's status fields (`turn_steer`, `turn_interrupt`) and keeps
// what was asked for tests to read. Offered only with
// TESSIVA_STANDIN_TURN_TOOLS=1.
#pragma once

#include "mcp_node_lifecycle.h"

#include <httplib.h>

namespace tessiva {

inline constexpr const char* kSendMessageTool = "send_message";

Json send_message_tool_entry();
ToolAnswer send_message_call(HubContext& ctx, const Principal& who, const Json& args);
// Test-only (TESSIVA_STANDIN_TEST_API=1): GET /api/standin/mcp-messages lists
// the calls (alias, message, steer, control); DELETE clears them.
void add_standin_mcp_message_routes(httplib::Server& http, HubContext& ctx);

// How an accepted interrupt is answered; set by the test route
// POST /api/standin/interrupt {mode} (route_standin_interrupt.cpp).
enum class InterruptAnswer { NoAck, Ack, Refuse };
InterruptAnswer standin_interrupt_answer(const HubContext& ctx);
void add_standin_interrupt_routes(httplib::Server& http, HubContext& ctx);

}  // namespace tessiva

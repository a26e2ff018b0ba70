// Binders of the Hub HTTP commands: the four event stream commands
// (synchronous, main thread) and the two pooled fetch commands
// (asynchronous: the task reads and submits the request, the HTTP client's
// I/O thread answers). Their arguments carry tokens, headers and bodies:
// never log them.
#pragma once

#include "app/command_table.h"

namespace ravo {

Answer bind_start_network_event_stream(AppHandle& app, const Payload& payload,
                                       const CommandRow& row);
Answer bind_start_user_event_stream(AppHandle& app, const Payload& payload, const CommandRow& row);
// Either stops a stream of either kind.
Answer bind_stop_event_stream(AppHandle& app, const Payload& payload, const CommandRow& row);

void bind_pooled_fetch(AppHandle& app, Invocation& invocation, const CommandRow& row);
void bind_pooled_fetch_bin(AppHandle& app, Invocation& invocation, const CommandRow& row);

}  // namespace ravo

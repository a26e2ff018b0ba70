// Binder of `local_ipc_command`: reads `req`, then runs the whole body on the
// blocking pool (it waits on the Hub and on node sockets) and answers the
// result record as a JSON value. Node events go to every window as
// "local-ipc-event".
#pragma once

#include "app/command_table.h"

namespace ravo {

void bind_local_ipc_command(AppHandle& app, Invocation& invocation, const CommandRow& row);

}  // namespace ravo

// Binders of the four local daemon commands. The scan runs synchronously on
// the main thread; the other three read their arguments and run on the
// blocking pool. Their arguments carry the account's token: never log them,
// nor texts built from them.
#pragma once

#include "app/command_table.h"

namespace ravo {

Answer bind_local_daemon_scan(AppHandle& app, const Payload& payload, const CommandRow& row);
void bind_local_daemon_scan_for_hub(AppHandle& app, Invocation& invocation, const CommandRow& row);
void bind_local_daemon_install(AppHandle& app, Invocation& invocation, const CommandRow& row);
void bind_local_daemon_install_for_hub(AppHandle& app, Invocation& invocation,
                                       const CommandRow& row);

}  // namespace ravo

// The binder of `read_node_log`: reads `req`, then runs the operation on the
// blocking pool (it may wait on the keychain, the Hub and log files) and
// answers from there. Request values (node ids, grep texts) are never logged.
#pragma once

#include "app/command_table.h"

namespace ravo {

void bind_read_node_log(AppHandle& app, Invocation& invocation, const CommandRow& row);

}  // namespace ravo

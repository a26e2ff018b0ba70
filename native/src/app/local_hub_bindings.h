// Binders of the local Hub commands. They ignore whatever payload they are
// given (delete_local_hub_data reads its confirmation). All run synchronously
// on the main thread but open_local_hub_logs, whose opener call may take
// seconds and so runs on the blocking pool. Their answers carry the local workspace's token:
// never log them.
#pragma once

#include "app/command_table.h"

namespace ravo {

Answer bind_start_local_hub(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_stop_local_hub(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_restart_local_hub(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_local_hub_status(AppHandle& app, const Payload& payload, const CommandRow& row);
void bind_open_local_hub_logs(AppHandle& app, Invocation& invocation, const CommandRow& row);
Answer bind_backup_local_hub_data(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_delete_local_hub_data(AppHandle& app, const Payload& payload, const CommandRow& row);

}  // namespace ravo

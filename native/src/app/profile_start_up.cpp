/*
 * Joins the profiles module to the IPC bridge and clears leftover temporary files at start-up.
 */
#include "app/profile_start_up.h"

#include <stdio.h>

#include <string>

#include "local_ipc/local_ipc_registry.h"
#include "profiles/leftover_temporaries.h"
#include "profiles/profile_switch_observer.h"

namespace ravo {

void connect_profile_switch_observers() {
  profiles::set_profile_switch_observer(&local_ipc::close_all_local_ipc_connections);
}

void start_profiles() {
  connect_profile_switch_observers();
  // The observer is connected first, so a failed sweep still leaves profile switches closing
  // connections.
  const Result<void> swept = profiles::remove_leftover_temporaries();
  if (swept.is_error()) {
    const std::string line = "[profiles] leftover temporary files stay: " + swept.error() + "\n";
    (void)fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace ravo

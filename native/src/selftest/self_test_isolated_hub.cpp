#include "selftest/self_test_isolated_hub.h"

#include <signal.h>

#include "storage/file_helpers.h"
#include "local_hub/health_probe.h"
#include "local_hub/hub_child_launch.h"
#include "local_hub/hub_contract.h"

namespace ravo::local_hub {

Error isolated_hub_start_error(std::string_view os_text) {
  return Error::format("cannot start isolated smoke Hub: {}", os_text);
}

std::string isolated_hub_base_url(std::uint16_t port) { return fmt::format("http://127.0.0.1:{}", port); }

Result<ChildHandle> start_isolated_smoke_hub(const std::string& directory, std::uint16_t port) {
  TRY(create_private_dir(directory));
  UniqueFd log = TRY(open_local_hub_log(directory + "/tessiva.log"));
  UniqueFd log_for_stderr = TRY(duplicate_log_fd(log.get()));
  HubLaunch launch;
  launch.executable = TRY(bundled_hub_executable_path());
  launch.working_dir = directory;
  launch.database = directory + "/tessiva.db";
  launch.uploads = directory + "/uploads";
  launch.port = port;
  launch.stdout_fd = log.get();
  launch.stderr_fd = log_for_stderr.get();
  auto spawned = spawn_hub_child(launch);
  if (spawned.is_error()) return isolated_hub_start_error(spawned.error());
  ChildHandle child = spawned.release_value();

  auto ready = wait_local_hub_ready(isolated_hub_base_url(port));
  Result<void> contract = ready.ok() ? check_local_hub_contract(*ready) : Result<void>(ready.release_error());
  if (contract.is_error()) {
    (void)signal_child(child, SIGKILL);
    (void)wait_child(child);
    return contract.release_error();
  }
  return child;
}

}  // namespace ravo::local_hub

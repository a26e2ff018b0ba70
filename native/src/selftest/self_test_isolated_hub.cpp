#include "selftest/self_test_isolated_hub.h"

#include <signal.h>

#include "local_hub/health_probe.h"
#include "local_hub/hub_child_launch.h"
#include "local_hub/hub_contract.h"
#include "storage/file_helpers.h"

namespace ravo::selftest {

Error isolated_hub_start_error(std::string_view os_text) {
  return Error::format("cannot start isolated smoke Hub: {}", os_text);
}

std::string isolated_hub_base_url(std::uint16_t port) {
  return fmt::format("http://127.0.0.1:{}", port);
}

Result<local_hub::ChildHandle> start_isolated_smoke_hub(const std::string& directory,
                                                        std::uint16_t port) {
  TRY(storage::create_private_dir(directory));
  UniqueFd log = TRY(local_hub::open_local_hub_log(directory + "/tessiva.log"));
  UniqueFd log_for_stderr = TRY(local_hub::duplicate_log_fd(log.get()));
  local_hub::HubLaunch launch;
  launch.executable = TRY(local_hub::bundled_hub_executable_path());
  launch.working_dir = directory;
  launch.database = directory + "/tessiva.db";
  launch.uploads = directory + "/uploads";
  launch.port = port;
  launch.stdout_fd = log.get();
  launch.stderr_fd = log_for_stderr.get();
  auto spawned = local_hub::spawn_hub_child(launch);
  if (spawned.is_error()) return isolated_hub_start_error(spawned.error());
  local_hub::ChildHandle child = spawned.release_value();

  auto ready = local_hub::wait_local_hub_ready(isolated_hub_base_url(port));
  Result<void> contract = ready.ok() ? local_hub::check_local_hub_contract(*ready)
                                     : Result<void>(ready.release_error());
  if (contract.is_error()) {
    (void)local_hub::signal_child(child, SIGKILL);
    (void)local_hub::wait_child(child);
    return contract.release_error();
  }
  return child;
}

}  // namespace ravo::selftest

// local_hub_status: what the configuration file and the slot say now.
#include "common/os_error.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/supervisor_state.h"

namespace ravo::local_hub {

namespace {

std::string exited_text(int status) { return "local Hub exited with " + exit_status_text(status); }

Result<std::string> idle_answer(const std::optional<LocalHubConfig>& config,
                                std::optional<std::string> exit_error) {
  const std::string logs = TRY(local_hub_logs_dir());
  return serialize_local_hub_result(
      idle_local_hub_result(config, std::move(exit_error), path_text(logs)));
}

}  // namespace

Result<std::string> local_hub_status() {
  SupervisorState& state = supervisor_state();
  auto [guard, poisoned] = state.mutex.lock();
  if (poisoned) return Error(std::string(kSupervisorPoisonedText));

  const std::optional<LocalHubConfig> config = TRY(read_local_hub_config());
  if (!config || !state.slot) return idle_answer(config, std::nullopt);
  ChildHandle& child = state.slot->child;
  if (!child.status) {
    // Recording the status here keeps the watchdog from asking again and
    // keeps any later signal away from a pid that may be reused.
    const bool ended = TRY(poll_child(child));
    if (!ended) {
      return serialize_local_hub_result(
          running_local_hub_result(*config, static_cast<std::uint32_t>(child.pid), std::nullopt));
    }
  }
  return idle_answer(config, exited_text(*child.status));
}

}  // namespace ravo::local_hub
